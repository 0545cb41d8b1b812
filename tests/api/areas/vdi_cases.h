#pragma once
// What the VDI area tests share: the calls that act on one profile address profile "p" of
// customer "c".
namespace area_test::vdi {

template <class P>
P at(P p) {
  p.SetCustomerID("c");
  p.SetProfileID("p");
  return p;
}

}  // namespace area_test::vdi
