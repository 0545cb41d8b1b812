// The exact requests of the disk, image, network, objectspace and bucket operations, and X-Fields
// sent whenever it is set.
#include <gtest/gtest.h>

#include <memory>

#include "areas/request_table.h"
#include "swagger/generated/client/customers/buckets_service.h"
#include "swagger/generated/client/customers/create_bucket_parameters.h"
#include "swagger/generated/client/customers/create_bucket_responses.h"
#include "swagger/generated/client/customers/create_disk_parameters.h"
#include "swagger/generated/client/customers/create_disk_responses.h"
#include "swagger/generated/client/customers/create_objectspace_parameters.h"
#include "swagger/generated/client/customers/create_objectspace_responses.h"
#include "swagger/generated/client/customers/delete_disk_parameters.h"
#include "swagger/generated/client/customers/delete_disk_responses.h"
#include "swagger/generated/client/customers/delete_objectspace_parameters.h"
#include "swagger/generated/client/customers/delete_objectspace_responses.h"
#include "swagger/generated/client/customers/disks_service.h"
#include "swagger/generated/client/customers/external_networks_service.h"
#include "swagger/generated/client/customers/get_disk_info_parameters.h"
#include "swagger/generated/client/customers/get_disk_info_responses.h"
#include "swagger/generated/client/customers/get_external_network_parameters.h"
#include "swagger/generated/client/customers/get_external_network_responses.h"
#include "swagger/generated/client/customers/images_locations_service.h"
#include "swagger/generated/client/customers/list_buckets_parameters.h"
#include "swagger/generated/client/customers/list_buckets_responses.h"
#include "swagger/generated/client/customers/list_customer_images_parameters.h"
#include "swagger/generated/client/customers/list_customer_images_responses.h"
#include "swagger/generated/client/customers/list_customer_locations_parameters.h"
#include "swagger/generated/client/customers/list_customer_locations_responses.h"
#include "swagger/generated/client/customers/list_objectspaces_parameters.h"
#include "swagger/generated/client/customers/list_objectspaces_responses.h"
#include "swagger/generated/client/customers/objectspaces_service.h"
#include "swagger/generated/client/customers/resize_disk_parameters.h"
#include "swagger/generated/client/customers/resize_disk_responses.h"
#include "swagger/generated/client/customers/set_bucket_limit_parameters.h"
#include "swagger/generated/client/customers/set_bucket_limit_responses.h"
#include "swagger/generated/client/customers/set_disk_limit_io_parameters.h"
#include "swagger/generated/client/customers/set_disk_limit_io_responses.h"

namespace area_test::requests {
namespace {

using AreaRequests = RequestTable;

namespace cu = client::customers;

// Each row gives a title, the call that sends one request, and the method and the path with query
// expected from it; a fifth text, where present, is the expected body. The query is written out
// with its keys in alphabetical order, whatever order the setters ran in, so a new row has to list
// them that way. Rows come in pairs with and without defaults to tell an unset value from one set
// to zero or false.
const RequestCase kStorageCases[] = {
    {"create disk with defaults",
     [](client::CloudAPI& api) {
       // The defaults come first and the ids after them, an order that also works for parameter
       // records whose defaults clear what was set before. They supply disk_type=DATA and
       // iops=2000; disk_size=0 is in the query although no one gave a size.
       auto p = cu::NewCreateDiskParams().WithDefaults().WithCustomerID("c1").WithLocation("loc1");
       return outcome(api.Customers.Disks->CreateDisk(p, nullptr));
     },
     "POST", "/api/1/customers/c1/locations/loc1/disks?disk_size=0&disk_type=DATA&iops=2000"},
    {"create disk with fraction limit and text machine id",
     [](client::CloudAPI& api) {
       // Without WithDefaults neither disk_type nor iops is in the query: the client adds no
       // default on its own while sending.
       auto p = cu::NewCreateDiskParams().WithCustomerID("c1").WithLocation("loc1");
       // The limit is a floating-point value, and 1.5 keeps its fraction in the query.
       p.SetBackupSizeLimit(1.5);
       p.SetDiskName("data");
       p.SetDiskSize(10);
       // The machine id is text here, so "42" goes in quotes, while the query shows the bare
       // digits.
       p.SetVMID("42");
       return outcome(api.Customers.Disks->CreateDisk(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/locations/loc1/"
     "disks?backup_size_limit=1.5&disk_name=data&disk_size=10&vm_id=42"},
    {"create disk with a large whole limit",
     [](client::CloudAPI& api) {
       auto p = cu::NewCreateDiskParams().WithCustomerID("c1").WithLocation("loc1");
       // A value this large must be written out as a 1 with 21 zeros. Exponent notation such as
       // 1e+21 would fail the row, and its plus sign can be read as a space in a query.
       p.SetBackupSizeLimit(1e21);
       return outcome(api.Customers.Disks->CreateDisk(p, nullptr));
     },
     "POST",
     "/api/1/customers/c1/locations/loc1/"
     "disks?backup_size_limit=1000000000000000000000&disk_size=0"},
    {"delete disk with defaults",
     [](client::CloudAPI& api) {
       // Defaults set detach to true and permanently to false, and both are sent: a false that was
       // set is a value of its own, not an absent flag.
       auto p = cu::NewDeleteDiskParams()
                    .WithDefaults()
                    .WithCustomerID("c1")
                    .WithLocation("loc1")
                    .WithDiskID(9);
       return outcome(api.Customers.Disks->DeleteDisk(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/locations/loc1/disks/9?detach=true&permanently=false"},
    {"delete disk, flags unset",
     [](client::CloudAPI& api) {
       // The same call without defaults ends at the disk id with no question mark, so an unset
       // flag is left out rather than sent as false.
       auto p = cu::NewDeleteDiskParams().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->DeleteDisk(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/locations/loc1/disks/9"},
    {"resize disk",
     [](client::CloudAPI& api) {
       // The size is never set and still goes out as disk_size=0. Callers who forget it therefore
       // send a real zero, not a request without a size.
       auto p = cu::NewResizeDiskParams().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->ResizeDisk(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/locations/loc1/disks/9/size?disk_size=0"},
    {"limit IO without iops",
     [](client::CloudAPI& api) {
       // An unset iops, unlike the size in the resize row, leaves the query empty altogether.
       auto p =
           cu::NewSetDiskLimitIOParams().WithCustomerID("c1").WithLocation("loc1").WithDiskID(9);
       return outcome(api.Customers.Disks->SetDiskLimitIO(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/locations/loc1/disks/9/limitio"},
    {"limit IO with defaults",
     [](client::CloudAPI& api) {
       // Here the default fills in iops=2000, the same figure that the defaults for creating a
       // disk use.
       auto p = cu::NewSetDiskLimitIOParams()
                    .WithDefaults()
                    .WithCustomerID("c1")
                    .WithLocation("loc1")
                    .WithDiskID(9);
       return outcome(api.Customers.Disks->SetDiskLimitIO(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/locations/loc1/disks/9/limitio?iops=2000"},
    {"images with defaults",
     [](client::CloudAPI& api) {
       // The default include_logo=false is written out, as the false flag of the disk deletion is.
       auto p = cu::NewListCustomerImagesParams().WithDefaults().WithCustomerID("c1").WithLocation(
           "loc1");
       return outcome(api.Customers.ImagesLocations->ListCustomerImages(p, nullptr));
     },
     "GET", "/api/1/customers/c1/locations/loc1/vm-images?include_logo=false"},
    {"locations",
     [](client::CloudAPI& api) {
       // The customer is the one path value here; the listing stops at "locations" and takes no
       // location id.
       auto p = cu::NewListCustomerLocationsParams().WithCustomerID("c1");
       return outcome(api.Customers.ImagesLocations->ListCustomerLocations(p, nullptr));
     },
     "GET", "/api/1/customers/c1/locations"},
    {"external network 0",
     [](client::CloudAPI& api) {
       // Zero is a valid id for the path: it has to appear as the last segment "0" and must not be
       // treated as missing.
       auto p = cu::NewGetExternalNetworkParams()
                    .WithCustomerID("c1")
                    .WithLocation("loc1")
                    .WithExternalNetworkID(0);
       return outcome(api.Customers.ExternalNetworks->GetExternalNetwork(p, nullptr));
     },
     "GET", "/api/1/customers/c1/locations/loc1/external-networks/0"},
    {"create objectspace with body, empty name",
     [](client::CloudAPI& api) {
       // Just the e-mail is filled in, which shows three ways an untouched member is written:
       // cloudspace as an empty object, domain as null, and the empty name not at all. The
       // expected body also ends in a newline, which is part of the comparison.
       auto body = std::make_shared<
           models::TessmarStructsDrelmDataclassesPublicObjectspacePublicObjectspace>();
       body->LetsencryptEmail = "ops@example.test";
       // The location travels in the query for this operation, not as a path segment as it does
       // for disks.
       auto p =
           cu::NewCreateObjectspaceParams().WithCustomerID("c1").WithLocation("loc1").WithPayload(
               body);
       return outcome(api.Customers.Objectspaces->CreateObjectspace(p, nullptr));
     },
     "POST", "/api/1/customers/c1/objectspaces?location=loc1",
     "{\"cloudspace\":{},\"domain\":null,\"letsencrypt_email\":\"ops@example.test\"}\n"},
    {"list objectspaces, both flags true",
     [](client::CloudAPI& api) {
       // Both flags are passed on together; the client does not treat one as excluding the other.
       auto p = cu::NewListObjectspacesParams()
                    .WithCustomerID("c1")
                    .WithIncludeDeleted(true)
                    .WithOnlyDeleted(true);
       return outcome(api.Customers.Objectspaces->ListObjectspaces(p, nullptr));
     },
     "GET", "/api/1/customers/c1/objectspaces?include_deleted=true&only_deleted=true"},
    {"delete objectspace permanently",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteObjectspaceParams()
                    .WithCustomerID("c1")
                    .WithObjectspaceID("os1")
                    .WithPermanently(true);
       return outcome(api.Customers.Objectspaces->DeleteObjectspace(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/objectspaces/os1?permanently=true"},
    {"bucket limit 0",
     [](client::CloudAPI& api) {
       // The bucket id follows the objectspace id directly, without the "buckets" segment that
       // creating a bucket has. The limit is never set, yet limit=0 is sent.
       auto p =
           cu::NewSetBucketLimitParams().WithCustomerID("c").WithObjectspaceID("o").WithBucketID(
               "b");
       return outcome(api.Customers.Buckets->SetBucketLimit(p, nullptr));
     },
     "PUT", "/api/1/customers/c/objectspaces/o/b/bucket-limit?limit=0"},
    {"create bucket with defaults",
     [](client::CloudAPI& api) {
       // Defaults give enable_locking=false and limit=2000, and both reach the query.
       auto p = cu::NewCreateBucketParams()
                    .WithDefaults()
                    .WithCustomerID("c")
                    .WithObjectspaceID("o")
                    .WithBucketID("b");
       return outcome(api.Customers.Buckets->CreateBucket(p, nullptr));
     },
     "POST", "/api/1/customers/c/objectspaces/o/buckets/b?enable_locking=false&limit=2000"},
    {"create bucket with limit 0",
     [](client::CloudAPI& api) {
       // A limit set to 0 on purpose is sent as limit=0, while enable_locking, left unset, stays
       // out.
       auto p = cu::NewCreateBucketParams()
                    .WithCustomerID("c")
                    .WithObjectspaceID("o")
                    .WithBucketID("b")
                    .WithLimit(0);
       return outcome(api.Customers.Buckets->CreateBucket(p, nullptr));
     },
     "POST", "/api/1/customers/c/objectspaces/o/buckets/b?limit=0"},
    {"list buckets including deleted",
     [](client::CloudAPI& api) {
       auto p =
           cu::NewListBucketsParams().WithCustomerID("c").WithObjectspaceID("o").WithIncludeDeleted(
               true);
       return outcome(api.Customers.Buckets->ListBuckets(p, nullptr));
     },
     "GET", "/api/1/customers/c/objectspaces/o/buckets?include_deleted=true"},
};

TEST_F(AreaRequests, DisksImagesNetworksObjectspacesBuckets) { check(kStorageCases); }

// One parameter record serves two requests, so the mask is the one thing that differs between
// them.
TEST_F(AreaRequests, XFieldsIsSentFirstWhenSetEvenEmpty) {
  auto p = cu::NewGetDiskInfoParams()
               .WithCustomerID("c1")
               .WithLocation("loc1")
               .WithDiskID(9)
               .WithXFields("");
  // The assertion ends the test if the call fails, because last() would then not describe this
  // request.
  ASSERT_TRUE(api().Customers.Disks->GetDiskInfo(p, nullptr));
  EXPECT_EQ(server().last().header("X-Fields"), "");
  // SetXFields changes the record in place, and the second request must carry the new mask with
  // its comma unescaped, as it is a header and not a query value.
  p.SetXFields("disk_id,status");
  ASSERT_TRUE(api().Customers.Disks->GetDiskInfo(p, nullptr));
  EXPECT_EQ(server().last().header("X-Fields"), "disk_id,status");
}

}  // namespace
}  // namespace area_test::requests
