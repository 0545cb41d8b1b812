package harness

import (
	"testing"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"
	ctymsgpack "github.com/zclconf/go-cty/cty/msgpack"

	"e2eproto/tfplugin5"
)

// Msgpack encodes v of type ty as Terraform sends values.
func Msgpack(t testing.TB, v cty.Value, ty cty.Type) *tfplugin5.DynamicValue {
	t.Helper()
	b, err := ctymsgpack.Marshal(v, ty)
	if err != nil {
		t.Fatalf("msgpack encode: %v", err)
	}
	return &tfplugin5.DynamicValue{Msgpack: b}
}

// JSONValue encodes v of type ty in the JSON form (raw state).
func JSONValue(t testing.TB, v cty.Value, ty cty.Type) *tfplugin5.DynamicValue {
	t.Helper()
	b, err := ctyjson.Marshal(v, ty)
	if err != nil {
		t.Fatalf("json encode: %v", err)
	}
	return &tfplugin5.DynamicValue{Json: b}
}

// Decode reads a DynamicValue of type ty from whichever encoding it holds; an absent value is
// null, as Terraform reads it.
func Decode(t testing.TB, dv *tfplugin5.DynamicValue, ty cty.Type) cty.Value {
	t.Helper()
	if dv == nil || (len(dv.Msgpack) == 0 && len(dv.Json) == 0) {
		return cty.NullVal(ty)
	}
	var v cty.Value
	var err error
	if len(dv.Msgpack) > 0 {
		v, err = ctymsgpack.Unmarshal(dv.Msgpack, ty)
	} else {
		v, err = ctyjson.Unmarshal(dv.Json, ty)
	}
	if err != nil {
		t.Fatalf("decode DynamicValue: %v", err)
	}
	return v
}

// TypeOf parses a schema attribute's type (JSON type notation).
func TypeOf(t testing.TB, typeJSON []byte) cty.Type {
	t.Helper()
	ty, err := ctyjson.UnmarshalType(typeJSON)
	if err != nil {
		t.Fatalf("attribute type %s: %v", typeJSON, err)
	}
	return ty
}
