// Fuzz target for the lookup database: the bytes are the SQLite file behind an alias; a query reads
// every record's fields as texts and as integers, and as dataset fields (also past the last record).
// Failures must be EDatabaseError, or EVariantTypeCastError from a dataset field's integer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/Database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ampwise-fuzz-db-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      std::abort();
    return pattern;
  }();
  const std::string path = folder + "/lookup.db";
  std::filesystem::remove(path);
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0)
      std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  ampwise::SetDatabaseAlias("FUZZ", path);
  for (const char* sql : {"SELECT ID, Bezeichnung FROM T", "SELECT * FROM sqlite_master"}) {
    try {
      ampwise::TQuery query(nullptr);
      query.SetDatabaseName("FUZZ");
      query.SetSQL(sql);
      query.Open();
      const auto readFields = [&query] {
        for (const char* field : {"ID", "Bezeichnung", "name", "sql"}) {
          ampwise::TField* f = query.FindField(field);
          if (!f)
            continue;
          f->IsNull();
          f->AsVariant().IsEmpty();
          try {
            f->AsInteger();
          } catch (const ampwise::EVariantTypeCastError&) {
          }
        }
      };
      for (query.First(); !query.Eof(); query.Next()) {
        for (const char* field : {"ID", "Bezeichnung", "name", "sql"}) {
          try {
            query.FieldAsString(field);
            query.FieldAsInteger(field);
          } catch (const ampwise::EDatabaseError&) {
          }
        }
        readFields();
      }
      readFields();
    } catch (const ampwise::EDatabaseError&) {
    }
  }
  ampwise::SetDatabaseAlias("FUZZ", "");
  return 0;
}
