// The audit-trail models: "drelm" written last, the two copies of the resource-type list, the
// request's method list, a request's failure nested whole inside the record's, and pages that
// report only their first failing row.
#include <gtest/gtest.h>

#include "model_table.h"
#include "swagger/generated/models/audit_log.h"
#include "swagger/generated/models/audit_logs.h"
#include "swagger/generated/models/audit_logs_pagination.h"
#include "swagger/generated/models/request.h"
#include "swagger/generated/models/response.h"

namespace area_test {
namespace {

namespace models = drelm::api::models;

// Spelled once here but compared with the failures of both AuditLog and AuditLogs, so a change to
// just one of the two models' lists makes a row fail.
constexpr const char* kResourceTypes = "[customer location cloudspace objectspace vm disk]";
// HEAD is missing from this list, which makes it the failing method for a request. The AuditLogs
// row accepts the same word, as its method is not compared with a list.
constexpr const char* kMethods = "[GET POST PUT DELETE PATCH]";

// The constants must stay above the case table: strings in one source file are initialised in
// order of definition, and the table joins them while it is being built.
const std::string kBadType =
    std::string("resource_type in body should be one of ") + kResourceTypes;
const std::string kBadMethod = std::string("method in body should be one of ") + kMethods;
// One such header opens each level of nesting. Two in a row, then kBadMethod, mean the record's
// list holding the request's own list.
const std::string kList = "validation failure list:\n";

// A row gives the title, the reader, the input, the expected verdict and, where present, the JSON
// written back. "decode: " marks input that fails before validation. The first row reads drelm
// first and writes it last, dropping the unknown "extra". Records leave out empty texts and zeros,
// but a page keeps "data" even when null. With "get" and "bucket" both wrong, the request's nested
// failure comes before the resource type. In the last page, rows two and four are bad and only the
// second is reported.
const ReadCase kAuditCases[] = {
    {"record written in its own order, drelm last", readAs<models::AuditLog>,
     R"({"drelm":"d","username":"u2","user_name":"u1","user_email":"e","timestamp":1.5,"rule":"r",
         "response":{"status_code":200},"resource_type":"vm","resource_id":"7","request":{"method":"GET"},
         "location":"l","id":"a1","customer_id":"c1","extra":1})",
     "ok",
     R"({"customer_id":"c1","id":"a1","location":"l","request":{"method":"GET"},"resource_id":"7",)"
     R"("resource_type":"vm","response":{"status_code":200},"rule":"r","timestamp":1.5,"user_email":"e",)"
     R"("user_name":"u1","username":"u2","drelm":"d"})"},
    {"user_name and username apart", readAs<models::AuditLog>, R"({"username":"only"})", "ok",
     R"({"username":"only"})"},
    {"empty record", readAs<models::AuditLog>, "{}", "ok", "{}"},
    {"resource type is case-sensitive", readAs<models::AuditLog>, R"({"resource_type":"VM"})",
     (kList + kBadType)},
    {"empty resource type is not compared", readAs<models::AuditLog>, R"({"resource_type":""})",
     "ok", "{}"},
    {"request failure nested whole", readAs<models::AuditLog>, R"({"request":{"method":"HEAD"}})",
     (kList + kList + kBadMethod)},
    {"request, then resource type", readAs<models::AuditLog>,
     R"({"resource_type":"bucket","request":{"method":"get"},"response":{"headers":{"a":1}}})",
     (kList + kList + kBadMethod + "\n" + kBadType)},
    {"timestamp a text", readAs<models::AuditLog>, R"({"timestamp":"1"})", "decode: "},

    {"row written with drelm last", readAs<models::AuditLogs>,
     R"({"drelm":"d","status_code":404,"response_time":0.25,"method":"HEAD","customer_id":"c1"})",
     "ok",
     R"({"customer_id":"c1","method":"HEAD","response_time":0.25,"status_code":404,"drelm":"d"})"},
    {"row with zero numbers", readAs<models::AuditLogs>,
     R"({"status_code":0,"response_time":0,"timestamp":0})", "ok", "{}"},
    {"row resource type has its own copy of the list", readAs<models::AuditLogs>,
     R"({"resource_type":"Disk"})", (kList + kBadType)},
    {"row status code with a fraction", readAs<models::AuditLogs>, R"({"status_code":200.5})",
     "decode: "},

    {"request method list", readAs<models::Request>, R"({"method":"PATCH"})", "ok"},
    {"request method HEAD", readAs<models::Request>, R"({"method":"HEAD"})", (kList + kBadMethod)},
    {"request args keep any value", readAs<models::Request>,
     R"({"args":[1,"x",true,{"k":null}],"data":"<&>"})", "ok",
     R"({"args":[1,"x",true,{"k":null}],"data":"\u003c\u0026\u003e"})"},
    {"request args a text", readAs<models::Request>, R"({"args":"s"})", "ok", R"({"args":"s"})"},
    {"response never fails", readAs<models::Response>,
     R"({"x_forward_for":"10.0.0.1","headers":false,"status_code":0,"user_agent":"ua"})", "ok",
     R"({"headers":false,"user_agent":"ua","x_forward_for":"10.0.0.1"})"},

    {"page with only paging", readAs<models::AuditLogsPagination>, R"({"pagination":{"count":3}})",
     "ok", R"({"data":null,"pagination":{"count":3}})"},
    {"page with zero counters and no rows", readAs<models::AuditLogsPagination>,
     R"({"data":[],"pagination":{"count":0,"limit":0,"pages":0}})", "ok",
     R"({"data":[],"pagination":{}})"},
    {"page reports its first failing row alone", readAs<models::AuditLogsPagination>,
     R"({"data":[{"resource_type":"vm"},{"resource_type":"x"},null,{"resource_type":"y"}]})",
     (kList + kList + kBadType),
     R"({"data":[{"resource_type":"vm"},{"resource_type":"x"},null,{"resource_type":"y"}],"pagination":{}})"},
    {"page row of the wrong type", readAs<models::AuditLogsPagination>, R"({"data":[1]})",
     "decode: "},
};

// Runs the whole table; new read cases belong there and need no test of their own.
TEST(SharedAuditModels, ReadValidateWrite) { checkReadCases(kAuditCases); }

TEST(SharedAuditModels, BuiltEmptyAndFailedDecodeLeavesTarget) {
  // Built in code, not decoded, to show that validation also covers members assigned directly.
  models::AuditLog log;
  log.Request = std::make_shared<models::Request>();
  log.Request->Method = "HEAD";
  // A valid type, so the method is the only thing that can fail.
  log.ResourceType = "vm";
  auto v = log.Validate(sdk::openapi::defaultFormats());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(), kList + kList + kBadMethod);
  // Writing does not depend on validation: the record that was just refused is still written in
  // full.
  EXPECT_EQ(*log.MarshalBinary(), R"({"request":{"method":"HEAD"},"resource_type":"vm"})");

  // The text is kept for comparison because the next input breaks off after a complete
  // resource_type. A decoder that stored members as it went would have left "disk" in the record;
  // "vm" must remain.
  auto before = *log.MarshalBinary();
  EXPECT_FALSE(log.UnmarshalBinary(R"({"resource_type":"disk",)"));
  EXPECT_EQ(*log.MarshalBinary(), before);
}

}  // namespace
}  // namespace area_test
