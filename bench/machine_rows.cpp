// The growth of the process's peak resident memory while a listing of machines (the document
// of bench/machines_go, in MACHINES_JSON) is decoded as an answer is: in place, in the buffer
// its body was read into. Prints the document's bytes and the growth per row, as the Go
// reference does; bench/machine_rows.sh runs both.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sdk/openapi/json_codec.h"
#include "sdk/plugin/serve.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vms_model.h"
#include "swagger/generated/models/vms_model_devices.h"
#include "swagger/generated/models/vms_model_network_interfaces.h"

namespace {

long long peakRSS() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) << 10;
  }
  return -1;
}

}  // namespace

int main() {
  sdk::plugin::keepFreedHeap();  // as in the provider process
  const char* path = std::getenv("MACHINES_JSON");
  if (path == nullptr) {
    std::fprintf(stderr, "machine_rows: MACHINES_JSON names the document\n");
    return 2;
  }
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string doc = ss.str();
  std::string storage = '\0' + doc + std::string(sdk::openapi::kDecodeRoom, '\0');
  const auto body = sdk::openapi::JsonInput::inPlace(storage.data() + 1, doc.size());
  const long long before = peakRSS();
  drelm::api::models::VirtualMachines vms;
  auto r = sdk::openapi::decodeJSON(
      sdk::openapi::EmbeddedOf<drelm::api::models::VirtualMachines>::info, &vms, body);
  if (!r || !vms.Result || vms.Result->empty()) {
    std::fprintf(stderr, "machine_rows: decode failed: %s\n",
                 r ? "no rows" : r.error().text().c_str());
    return 1;
  }
  const long long grown = peakRSS() - before;
  std::printf("%zu %lld\n", doc.size(), grown / static_cast<long long>(vms.Result->size()));
  return 0;
}
