#pragma once
// The names every resource and data-source file works with, brought into namespace drelm once.
#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"
#include "sdk/schema/schema.h"
#include "sdk/schema/value.h"

namespace drelm {

namespace api::client::customers {}
namespace api::models {}
namespace cust = api::client::customers;
namespace models = api::models;

using sdk::core::Context;
using sdk::core::fail;
using sdk::core::Result;
using sdk::schema::Resource;
using sdk::schema::ResourceData;
using sdk::schema::Schema;
using sdk::schema::TypeBool;
using sdk::schema::TypeFloat;
using sdk::schema::TypeInt;
using sdk::schema::TypeList;
using sdk::schema::TypeString;
using sdk::schema::Value;
using sdk::schema::ValueList;
using sdk::schema::ValueMap;

}  // namespace drelm
