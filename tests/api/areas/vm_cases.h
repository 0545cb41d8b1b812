#pragma once
// What the machine area tests share: the calls that act on one machine address machine 7 of
// cloudspace "s" of customer "c".
namespace area_test::vm_cases {

constexpr const char* kVM = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}";

template <class P>
P vm(P p) {
  p.SetCustomerID("c");
  p.SetCloudspaceID("s");
  p.SetVMID(7);
  return p;
}

}  // namespace area_test::vm_cases
