// Note bodies and stored notes: required members present as "" or 0 pass, null or missing fail,
// and a note list reports only its first failing note.
#include <gtest/gtest.h>

#include "model_table.h"
#include "swagger/generated/models/resource_notes.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_notes_note_inputs_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_notes_resource_note_struct.h"

namespace area_test {
namespace {

namespace models = drelm::api::models;
using Input = models::TessmarStructsDrelmDataclassesNotesNoteInputsStruct;
using Note = models::TessmarStructsDrelmDataclassesNotesResourceNoteStruct;

const std::string kList = "validation failure list:\n";
constexpr const char* kNote =
    R"({"content":"c","created_by":"u","creation_time":0,"id":"n1","last_update_time":1.5,"modified_by":"u","title":"t"})";

const ReadCase kNoteCases[] = {
    {"body with an empty title", readAs<Input>, R"({"content":"c","title":""})", "ok",
     R"({"content":"c","title":""})"},
    {"body with a null title", readAs<Input>, R"({"content":"c","title":null})",
     kList + "title in body is required", R"({"content":"c","title":null})"},
    {"body with neither", readAs<Input>, "{}",
     kList + "content in body is required\ntitle in body is required",
     R"({"content":null,"title":null})"},
    {"stored note with zero creation time", readAs<Note>, kNote, "ok", kNote},
    {"stored note without update time", readAs<Note>,
     R"({"content":"","created_by":"","creation_time":1,"id":"","modified_by":"","title":""})",
     kList + "last_update_time in body is required"},
    {"stored note built empty", readAs<Note>, "{}",
     kList + "content in body is required\ncreated_by in body is required\ncreation_time in body "
             "is required\n"
             "id in body is required\nlast_update_time in body is required\nmodified_by in body is "
             "required\n"
             "title in body is required",
     R"({"content":null,"created_by":null,"creation_time":null,"id":null,"last_update_time":null,)"
     R"("modified_by":null,"title":null})"},
    {"creation time a text", readAs<Note>, R"({"creation_time":"0"})", "decode: "},
    {"list read from nothing", readAs<models::ResourceNotes>, "{}", "ok", R"({"result":null})"},
    {"empty list", readAs<models::ResourceNotes>, R"({"result":[]})", "ok", R"({"result":[]})"},
    {"first failing note alone", readAs<models::ResourceNotes>,
     R"({"result":[null,{"content":"","created_by":"","creation_time":0,"last_update_time":0,"modified_by":"","title":""},)"
     R"({"id":"n3"}]})",
     kList + kList + "id in body is required"},
};

TEST(SharedNoteModels, ReadValidateWrite) { checkReadCases(kNoteCases); }

}  // namespace
}  // namespace area_test
