// The full invoice: one tree of required keys, required lists walked item by item, and
// embedded objects (plural keys among them) that are objects on the wire and never validated by
// their parent.
#include "billing_cases.h"
#include "swagger/generated/client/admin/get_invoice_parameters.h"
#include "swagger/generated/client/admin/get_invoice_responses.h"
#include "swagger/generated/client/admin/invoice_document_service.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_invoice_consumption.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_invoice_invoice_extra_charges_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_invoice_invoice_struct_full.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_invoice_location_consumption_report.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_invoice_resource_consumption.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_invoice_vm_consumption.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
using Full = models::TessmarStructsDataclassesInvoiceInvoiceStructFull;
using Report = models::TessmarStructsDataclassesInvoiceLocationConsumptionReport;

// Every scalar present with its zero value.
std::string fullInvoice(const std::string& extraCharges, const std::string& locations) {
  // Both arguments are raw JSON spliced in unquoted, so "null", "[]" and a list of objects each
  // give a different document. The other required keys are always present, which means that any
  // failure reported for such an invoice comes from one of the two lists.
  return R"({"creation_timestamp":0,"currency":"xx","customer_id":"k1","customer_reference_id":"",)"
         R"("display_currency":"EUR","exchange_rate":0,"extra_charges":)" +
         extraCharges + R"(,"invoice_id":"i1","latest_payment_timestamp":0,"locations":)" +
         locations +
         R"(,"month":0,"number":"","payment_status":"","sent_timestamp":0,"sequence_number":0,"status":"",)"
         R"("total_ex":0,"total_incl":0,"vat":0,"vat_pct":0})";
}

// A charge with its required keys all present as zeros or empty text. Zero counts as given, so it
// passes validation.
constexpr const char* kCharge =
    R"({"charge_until":0,"description":"","monthly_reoccurring":false,"quantity":0,"unit_price":0})";
// Has the start and end that a record needs, with nulls inside its embedded resources and
// cloudspaces. It passes only because a record does not validate those embedded blocks.
constexpr const char* kConsumption =
    R"({"start":1,"end":2,"resources":{"cu":null},"cloudspaces":{"vms":null}})";
// This record and the next each miss a different key, so the error text reveals which of the two
// was reached.
constexpr const char* kNoEnd = R"({"start":1})";
constexpr const char* kNoStart = R"({"end":1})";

// Builds one location whose own keys are complete; the argument is the raw JSON of its record
// list. The location's embedded tovin_consumption is left out, and that does not make it fail.
std::string report(const std::string& accounts) {
  return R"({"account_id":1,"customer_id":"k1","location":"l1","accounts_consumption":)" +
         accounts + "}";
}

// Within one object the missing keys are all gathered, in key order: with only creation_timestamp
// given, nineteen are listed. Across the items of a list, checking stops at the first bad item,
// and null items are skipped. Each level that passes an error up adds its own "validation failure
// list:" line, so a bad record inside a location inside an invoice shows three of them.
TEST(InvoiceDocument, Validation) {
  struct {
    const char* name;
    std::string json;
    // The complete expected text, compared exactly, line breaks included; "ok" stands for no
    // failure.
    const char* want;
  } cases[] = {
      {"zeros, empty texts and empty lists pass", fullInvoice("[]", "[]"), "ok"},
      {"charges and locations absent", R"({"creation_timestamp":1})",
       "validation failure list:\ncurrency in body is required\ncustomer_id in body is required\n"
       "customer_reference_id in body is required\ndisplay_currency in body is required\n"
       "exchange_rate in body is required\nextra_charges in body is required\ninvoice_id in body "
       "is required\n"
       "latest_payment_timestamp in body is required\nlocations in body is required\nmonth in body "
       "is required\n"
       "number in body is required\npayment_status in body is required\nsent_timestamp in body is "
       "required\n"
       "sequence_number in body is required\nstatus in body is required\ntotal_ex in body is "
       "required\n"
       "total_incl in body is required\nvat in body is required\nvat_pct in body is required"},
      {"null lists", fullInvoice("null", "null"),
       "validation failure list:\nextra_charges in body is required\nlocations in body is "
       "required"},
      {"a charge with the flag false passes", fullInvoice(std::string("[") + kCharge + "]", "[]"),
       "ok"},
      {"a charge without description",
       fullInvoice(R"([null,{"charge_until":0,"quantity":0,"unit_price":0}])", "[]"),
       "validation failure list:\nvalidation failure list:\ndescription in body is required"},
      // Embedded consumption blocks are never looked into: null counters and a null vms list pass.
      {"a location whose consumption records pass",
       fullInvoice("[]", "[" + report(std::string("[null,") + kConsumption + "]") + "]"), "ok"},
      {"of two failing records only the first counts, one list per level",
       fullInvoice(
           "[]", "[" +
                     report(std::string("[") + kConsumption + "," + kNoEnd + "," + kNoStart + "]") +
                     "]"),
       "validation failure list:\nvalidation failure list:\nvalidation failure list:\nend in body "
       "is required"},
      {"a location without its records",
       fullInvoice("[]", R"([{"account_id":1,"customer_id":"k","location":"l"}])"),
       "validation failure list:\nvalidation failure list:\naccounts_consumption in body is "
       "required"},
  };
  for (const auto& c : cases) {
    // The document is decoded first and then validated, so null lists and missing keys have to
    // survive decoding to be reported here as missing.
    EXPECT_EQ(validation(decoded<Full>(c.json)), c.want) << c.name;
  }

  // The counters are required only when the block is validated by itself.
  auto counters = decoded<models::TessmarStructsDataclassesInvoiceResourceConsumption>(
      R"({"cu":0,"fsu":null})");
  // The cu counter is 0 and counts as present, whereas fsu is null and counts as missing just like
  // the keys that were never sent. That leaves ten of the eleven counters in the list.
  EXPECT_EQ(validation(counters),
            "validation failure list:\nfsu in body is required\nmu in body is required\nnu in body "
            "is required\n"
            "ou in body is required\npiu in body is required\nsu in body is required\ntu in body "
            "is required\n"
            "vcu in body is required\nvgu in body is required\nwu in body is required");
  // Even as the top object, the consumption record checks only its own keys: the null cu one level
  // down goes unreported.
  EXPECT_EQ(validation(decoded<models::TessmarStructsDataclassesInvoiceConsumption>(kConsumption)),
            "ok");
}

TEST(InvoiceDocument, Writing) {
  models::TessmarStructsDataclassesInvoiceInvoiceExtraChargesStruct charge;
  // Required values that were not set are written as null and not left out. The flag is the
  // exception: it is written as false, because it has no separate unset state.
  EXPECT_EQ(
      marshalled(charge),
      R"({"charge_until":null,"description":null,"monthly_reoccurring":false,"quantity":null,"unit_price":null})");
  // The flag is missing from this list for the same reason. A charge that never mentioned it
  // cannot be told from one that said false.
  EXPECT_EQ(validation(charge),
            "validation failure list:\ncharge_until in body is required\ndescription in body is "
            "required\n"
            "quantity in body is required\nunit_price in body is required");

  // The report keeps its own key order: the embedded consumption before the location.
  Report r;
  r.AccountID = 7;
  r.Location = "l1";
  // The embedded consumption is a plain member and not a pointer, so it can be filled in without
  // creating it first. It is also always written, with its eleven counters as nulls even though
  // none was touched.
  r.TovinConsumption.Start = 1;
  EXPECT_EQ(
      marshalled(r),
      R"({"account_id":7,"accounts_consumption":null,"customer_id":null,"tovin_consumption":{"end":null,)"
      R"("resources":{"cu":null,"fsu":null,"mu":null,"nu":null,"ou":null,"piu":null,"su":null,"tu":null,)"
      R"("vcu":null,"vgu":null,"wu":null},"start":1},"location":"l1"})");
}

using InvoiceDocumentAnswers = AreaClientTest;

TEST_F(InvoiceDocumentAnswers, DecodingTheTree) {
  // Sends the same request each time. What differs between the checks is the answer that was set
  // up just before, so answer() must come before each call.
  auto get = [] {
    return api().Admin.InvoiceDocument->GetInvoice(ad::NewGetInvoiceParams().WithInvoiceID("i1"),
                                                   nullptr);
  };
  // A plural key holds one object: a list there cannot be decoded.
  for (const char* bad :
       {R"({"cloudspaces":[]})", R"({"disks":[{}]})", R"({"vgpus":[]})", R"({"resources":[]})"}) {
    // Wraps each fragment as the only record of the only location. One wrong shape that deep fails
    // the whole call, and a list holding a single object, as for disks, is refused like an empty
    // one.
    answer(openapi_test::json(
        200, std::string(R"({"locations":[{"accounts_consumption":[)") + bad + "]}]}"));
    EXPECT_FALSE(get()) << bad;
  }
  // The same rule one level higher, for the block embedded directly in the location.
  answer(openapi_test::json(200, R"({"locations":[{"tovin_consumption":[]}]})"));
  EXPECT_FALSE(get());

  // The key "extra" is unknown to the model and is ignored. The integer 21 has to decode into a
  // floating-point field.
  answer(openapi_test::json(
      200,
      R"({"invoice_id":"i1","vat_pct":21,"extra":{"x":1},"locations":[{"location":"l1","accounts_consumption":[)"
      R"({"cloudspaces":{"cloudspace_id":"cs1","vms":[{"vm_id":5,"resources":{"cu":0.5}}]},"disks":{"disk_id":9}}]}]})"));
  auto r = get();
  ASSERT_TRUE(r) << r.error().text();
  // Refers into the payload held by the result, so r has to outlive inv and the record taken from
  // it.
  const auto& inv = *(*r)->GetPayload();
  EXPECT_EQ(inv.InvoiceID, "i1");
  EXPECT_EQ(inv.VatPct, 21.0);
  EXPECT_EQ(inv.ExtraCharges, std::nullopt);
  // Guards the indexing that follows: the list must be present as well as hold exactly one
  // location.
  ASSERT_TRUE(inv.Locations && inv.Locations->size() == 1);
  const auto& rec = *(*(*inv.Locations)[0]->AccountsConsumption)[0];
  EXPECT_EQ(rec.Cloudspaces.CloudspaceID, "cs1");
  EXPECT_EQ((*rec.Cloudspaces.Vms)[0]->VMID, 5);
  EXPECT_EQ((*rec.Cloudspaces.Vms)[0]->Resources.Cu, 0.5);
  EXPECT_EQ(rec.Disks.DiskID, 9);
  // Handed over unvalidated, though most keys are missing.
  EXPECT_NE(validation(inv), "ok");

  // A 200 with no content still yields a payload, one in which nothing is set.
  answer(openapi_test::Answer{200, "", {}, ""});
  auto empty = get();
  ASSERT_TRUE(empty) << empty.error().text();
  // All twenty keys of the invoice are required, so none is dropped and each is written as null.
  EXPECT_EQ(
      marshalled(*(*empty)->GetPayload()),
      R"({"creation_timestamp":null,"currency":null,"customer_id":null,"customer_reference_id":null,)"
      R"("display_currency":null,"exchange_rate":null,"extra_charges":null,"invoice_id":null,)"
      R"("latest_payment_timestamp":null,"locations":null,"month":null,"number":null,"payment_status":null,)"
      R"("sent_timestamp":null,"sequence_number":null,"status":null,"total_ex":null,"total_incl":null,)"
      R"("vat":null,"vat_pct":null})");
}

}  // namespace
}  // namespace area_test::billing
