// Roles with their embedded permission set, role lists with null entries, and the change answer:
// nothing here can fail validation, and what an answer leaves out reads as false.
#include <gtest/gtest.h>

#include "model_table.h"
#include "swagger/generated/models/changed_model.h"
#include "swagger/generated/models/customer_role.h"
#include "swagger/generated/models/customer_role_list.h"
#include "swagger/generated/models/customer_role_role_permissions.h"

namespace area_test {
namespace {

namespace models = drelm::api::models;

const ReadCase kRoleCases[] = {
    {"one permission stated", readAs<models::CustomerRole>,
     R"({"role_id":"r1","permissions":{"read":true,"write":true},"name":"ops"})", "ok",
     R"({"name":"ops","permissions":{"read":true},"role_id":"r1"})"},
    {"permissions missing", readAs<models::CustomerRole>, R"({"name":"ops"})", "ok",
     R"({"name":"ops","permissions":{}})"},
    {"permissions null", readAs<models::CustomerRole>, R"({"permissions":null})", "ok",
     R"({"permissions":{}})"},
    {"permission of the wrong type", readAs<models::CustomerRole>,
     R"({"permissions":{"create":"yes"}})", "decode: "},
    {"all five permissions", readAs<models::CustomerRoleRolePermissions>,
     R"({"update":true,"read":true,"execute":true,"delete":true,"create":true})", "ok",
     R"({"create":true,"delete":true,"execute":true,"read":true,"update":true})"},
    {"list read from nothing", readAs<models::CustomerRoleList>, "{}", "ok", R"({"result":null})"},
    {"empty list", readAs<models::CustomerRoleList>, R"({"result":[]})", "ok", R"({"result":[]})"},
    {"null roles are kept and skipped", readAs<models::CustomerRoleList>,
     R"({"result":[null,{"name":"a"},null]})", "ok",
     R"({"result":[null,{"name":"a","permissions":{}},null]})"},
    {"changed false", readAs<models::ChangedModel>, R"({"changed":false})", "ok", "{}"},
    {"changed true", readAs<models::ChangedModel>, R"({"changed":true})", "ok",
     R"({"changed":true})"},
    {"changed missing", readAs<models::ChangedModel>, R"({"success":true})", "ok", "{}"},
};

TEST(SharedRoleModels, ReadValidateWrite) { checkReadCases(kRoleCases); }

}  // namespace
}  // namespace area_test
