// Software licences and granted roles of a machine: the licence paging defaults that only
// SetDefaults installs, empty texts left out, an upper-case operation ID whose answer is named
// in lower case, and roles without permissions.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/get_vm_software_licenses_parameters.h"
#include "swagger/generated/client/customers/get_vm_software_licenses_responses.h"
#include "swagger/generated/client/customers/list_roles_on_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/list_roles_on_virtual_machine_responses.h"
#include "swagger/generated/client/customers/vm_licenses_service.h"
#include "swagger/generated/models/customer_role.h"
#include "swagger/generated/models/vm_software_licenses.h"

namespace area_test::vm_licenses_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaVMLicenses = AreaClientTest;

// Base record with only the path values filled. SetDefaults is not called, so limit, sort
// direction and start stay unset and a row sends just what it adds. It is returned by value, so
// each row changes its own record.
cu::GetVMSoftwareLicensesParams licences() {
  return cu::NewGetVMSoftwareLicensesParams().WithCustomerID("c").WithCloudspaceID("s").WithVMID(7);
}

// The rows differ mainly in whether, and when, SetDefaults runs. Paging appears in the query only
// after that call or after an explicit setter.
TEST_F(AreaVMLicenses, Requests) {
  expectRequests({
      {"no record: no paging at all",
       [](client::CloudAPI& a) {
         // Null parameters do not stop the request. The texts in the path become empty segments,
         // the machine becomes 0, and no paging default is filled in on the way.
         return outcome(a.Customers.VMLicenses->GetVMSoftwareLicenses(nullptr, nullptr));
       },
       "GET", "/api/1/customers//cloudspaces//vms/0/licenses"},
      {"SetDefaults, then the path",
       [](client::CloudAPI& a) {
         auto p = cu::NewGetVMSoftwareLicensesParams();
         // This is the order a caller needs: defaults first, then the path values. It gives limit
         // 25, sort direction 1 and start 0 together with c, s and 7.
         p.SetDefaults();
         return outcome(a.Customers.VMLicenses->GetVMSoftwareLicenses(
             p.WithCustomerID("c").WithCloudspaceID("s").WithVMID(7), nullptr));
       },
       "GET",
       "/api/1/customers/c/cloudspaces/s/vms/7/licenses?limit=25&sort_direction=1&start_after=0"},
      {"SetDefaults loses the search and the path",
       [](client::CloudAPI& a) {
         // The same calls in the wrong order: SetDefaults replaces the whole record, so "windows",
         // c, s and 7 are gone. The request still goes out, to machine 0 with empty customer and
         // cloudspace segments, and no error warns the caller.
         auto p = licences().WithSearch("windows");
         p.SetDefaults();
         return outcome(a.Customers.VMLicenses->GetVMSoftwareLicenses(p, nullptr));
       },
       "GET",
       "/api/1/customers//cloudspaces//vms/0/licenses?limit=25&sort_direction=1&start_after=0"},
      {"empty texts left out, a set 0 sent",
       [](client::CloudAPI& a) {
         // Texts are dropped when empty, but numbers are dropped only when unset. So both texts
         // vanish, start_after=0 stays, and the untouched limit and sort direction are absent.
         return outcome(a.Customers.VMLicenses->GetVMSoftwareLicenses(
             licences().WithSearch("").WithSortBy("").WithStartAfter(0), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/licenses?start_after=0"},
      {"search and sort",
       [](client::CloudAPI& a) {
         // A negative sort direction is sent as -1, and the space in "sql server" becomes a plus
         // sign. No limit appears because nothing set it.
         auto p = licences()
                      .WithSearch("sql server")
                      .WithSortBy("software_label")
                      .WithSortDirection(-1)
                      .WithXFields("data");
         return outcome(a.Customers.VMLicenses->GetVMSoftwareLicenses(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/cloudspaces/s/vms/7/"
       "licenses?search=sql+server&sort_by=software_label&sort_direction=-1",
       "", "data"},
      {"granted roles",
       [](client::CloudAPI& a) {
         auto p = cu::NewListRolesOnVirtualMachineParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7);
         return outcome(a.Customers.VMLicenses->ListRolesOnVirtualMachine(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/granted-roles"},
  });
}

TEST_F(AreaVMLicenses, Answers) {
  const std::string vm = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}";
  // A body without pagination is accepted, but a machine ID given as the text "7" is not converted
  // and gives a JSON error. In the 404 case the body "x" is not JSON, yet the result is an
  // unexpected response quoting that body and not a JSON error.
  const AnswerCase lic[] = {
      {"no pagination", 200, R"({"data":[{"software_label":"SQL","vm_id":7}]})",
       "ok: [GET " + vm + "/licenses][200] getVmSoftwareLicensesOK  &{Data:[..."},
      {"a machine id as text", 200, R"({"data":[{"vm_id":"7"}]})", "json: ..."},
      {"404", 404, "x", "unexpected response: 404 Not Found: x (status 404): {}"},
  };
  checkAnswers(lic,
               [&] { return api().Customers.VMLicenses->GetVMSoftwareLicenses(nullptr, nullptr); });

  answer(openapi_test::json(200, R"({"data":[]})"));
  auto page = api().Customers.VMLicenses->GetVMSoftwareLicenses(nullptr, nullptr);
  ASSERT_TRUE(page) << page.error().text();
  // p is a reference and not a copy, so page must stay alive and unchanged while p is read.
  const auto& p = *(*page)->GetPayload();
  // Data must be known to be present before the next line dereferences it. An empty list in the
  // body counts as present.
  ASSERT_TRUE(p.Data.has_value());
  EXPECT_TRUE(p.Data->empty());
  // Pagination is a plain member, not an optional one: when the body leaves it out, its counters
  // read 0, and a caller cannot tell that from a real zero.
  EXPECT_EQ(p.Pagination.Count + p.Pagination.Limit + p.Pagination.Pages, 0);
  answer(openapi_test::json(200, "{}"));
  auto none = api().Customers.VMLicenses->GetVMSoftwareLicenses(nullptr, nullptr);
  ASSERT_TRUE(none) << none.error().text();
  // Here the key itself is missing, so Data has no value, in contrast to the present but empty
  // list above. Code reading the payload has to handle both.
  EXPECT_FALSE((*none)->GetPayload()->Data.has_value());

  answer(openapi_test::json(200, R"({"result":[{"name":"viewer","role_id":"r1"}]})"));
  auto roles = api().Customers.VMLicenses->ListRolesOnVirtualMachine(nullptr, nullptr);
  ASSERT_TRUE(roles) << roles.error().text();
  // Unwraps the answer, its payload, the Result list and the pointer to the first role in one
  // step. This relies on the body above holding one entry.
  const auto& role = *(*(*roles)->GetPayload()->Result)[0];
  // The body names no permissions, so all five flags must read false: a role without them grants
  // nothing by default.
  EXPECT_FALSE(role.Permissions.Create || role.Permissions.Delete || role.Permissions.Execute ||
               role.Permissions.Read || role.Permissions.Update);
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The text after "0x" is an address that changes from run to run, which rules out comparing the
  // whole.
  EXPECT_EQ((*roles)->Error().rfind(
                "[GET " + vm + "/granted-roles][200] listRolesOnVirtualMachineOK  &{Result:[0x", 0),
            0u)
      << (*roles)->Error();
}

}  // namespace
}  // namespace area_test::vm_licenses_area
