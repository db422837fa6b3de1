// Undo, mail merge and table calculation of rich texts, against absolute bounds:
// - BackupText of a 1 MB text under 100 ms, RestoreText of it under 200 ms;
// - 10,000 recorded changes of distinct paragraphs with MaxCount 1,000 under 0.3 s, undoing one
//   level of 10,000 records under 0.2 s;
// - MergeText of 1,000 fields in 500 paragraphs under 0.2 s;
// - RecalcText of 1,000 cells with a trivial calculation add-on under 0.1 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BoundCheck.h"
#include "platform/core/Streams.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WPUndoMan.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

using bench::Fail;
using bench::Seconds;

// Stores the figure in milliseconds but compares it in seconds, so `bound` is passed in seconds:
// 0.1 means 100 ms. A time equal to the bound already fails. The check runs on every call, while
// the counter is overwritten, so after several iterations it shows the last one.
void Bound(benchmark::State& state, const char* what, double seconds, double bound)
{
  state.counters[std::string(what) + "_ms"] = seconds * 1000;
  if (seconds >= bound)
    Fail(state, std::string(what) + " at or above its bound (s)", seconds, bound);
}

// `count` paragraphs of 80 characters, every one with a bold run.
void BuildText(TWPRTFTextIo& text, int count)
{
  // 82 characters long, cut to 80 for each paragraph below; the attribute array is sized from the
  // uncut string and so covers the text with entries to spare.
  const std::string chars = "The quick brown fox jumps over the lazy dog, 0123456789 times; the line ends here.";
  TAttr plain = text.ActAttr;
  TAttr bold = plain;
  bold.Style += afsBold;
  std::vector<TAttr> attrs(chars.size() + 1, plain);
  // Positions 4 to 14, the words "quick brown"; the end iterator is exclusive.
  std::fill(attrs.begin() + 4, attrs.begin() + 15, bold);
  TParagraph* par = text.FirstPar();
  for (int i = 0; i < count; ++i) {
    TParProps props;
    props.Text = chars.substr(0, 80);
    // Every paragraph is given the same array, so `attrs` has to outlive the loop.
    props.Attrs = attrs.data();
    text.FastAddText(par, props);
  }
  text.RenumberIndexes();
}

// Overwrites the characters of the paragraph's first line only and leaves any further lines alone.
// One byte more than the text is requested for the closing zero, which Length doesn't count.
// Length is 16 bits wide, so `chars` must stay below 65,536 characters.
void SetText(TWPRTFText& text, TParagraph* par, const std::string& chars)
{
  TLine* line = par->FirstLine;
  text.ReAllocLine(line, static_cast<int>(chars.size()) + 1);
  std::memcpy(line->Chars, chars.data(), chars.size());
  line->Chars[chars.size()] = 0;
  line->Length = static_cast<uint16_t>(chars.size());
}

void BackupAndRestore(benchmark::State& state)
{
  TWPRTFTextIo text(nullptr);
  // 13,108 x 80 = 1,048,640 characters, the first whole paragraph count to reach 1,048,576.
  BuildText(text, 13108);  // 1 MB of characters
  for (auto _ : state) {
    // The stream is new in each iteration but `text` is shared, so a later iteration backs up what
    // the previous restore left.
    TMemoryStream stream;
    auto start = Clock::now();
    text.BackupText(&stream);
    Bound(state, "BackupText", Seconds(start), 0.1);
    start = Clock::now();
    text.RestoreText(&stream);
    Bound(state, "RestoreText", Seconds(start), 0.2);
    state.counters["RTF_MB"] = static_cast<double>(stream.Size()) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BackupAndRestore)->Unit(benchmark::kMillisecond)->Iterations(3);

void RecordAndUndo(benchmark::State& state)
{
  for (auto _ : state) {
    TWPRTFTextIo text(nullptr);
    text.EditOptions += wpActivateUndo;
    text.EditOptions += wpActivateRedo;
    BuildText(text, 10000);
    text.UndoStack()->SetMaxCount(1000);
    auto start = Clock::now();
    int n = 0;
    for (TParagraph* par = text.FirstPar(); par; par = par->Next, ++n) {
      // The paragraph is saved before SetText overwrites it, so that the record holds the old
      // characters. No undo level is opened around this loop, and the check below expects the
      // 10,000 changes to have been trimmed to 1,000 groups.
      text.UndoBufferSaveTo(par, wpuReplacePar, wputInput);
      SetText(text, par, "changed " + std::to_string(n));
    }
    Bound(state, "record_10000_max_1000", Seconds(start), 0.3);
    if (text.UndoStack()->Count() != 1000)
      Fail(state, "groups kept", text.UndoStack()->Count(), 1000);

    // Starts the second measurement from an empty stack and replaces the limit of 1,000, since all
    // 10,000 records have to survive for the undo.
    text.UndoClear();
    text.UndoStack()->SetMaxCount(-1);
    // Brackets all the changes into one level, so that the single Undo below has to take back
    // every record; recording them is not timed here.
    text.StartUndolevel();
    for (TParagraph* par = text.FirstPar(); par; par = par->Next) {
      text.UndoBufferSaveTo(par, wpuReplacePar, wputInput);
      SetText(text, par, "again");
    }
    text.EndUndolevel();
    start = Clock::now();
    text.Undo();
    Bound(state, "undo_level_of_10000", Seconds(start), 0.2);
    if (text.UndoStack()->UndoCount() != 0)
      Fail(state, "records left after undo", text.UndoStack()->UndoCount(), 0);
  }
}
BENCHMARK(RecordAndUndo)->Unit(benchmark::kMillisecond)->Iterations(3);

void MergeFields(benchmark::State& state)
{
  for (auto _ : state) {
    TWPRTFTextIo text(nullptr);
    const int field = text.InsertpointList.Add("name", "", "", 0);
    TAttr plain = text.ActAttr;
    TAttr start = plain;
    start.Style += afsIsInsertpoint;
    // Ties the marker character to the entry just added to InsertpointList, through the index Add
    // returned.
    start.Reference = static_cast<uint32_t>(field);
    TAttr automatic = plain;
    automatic.Style += afsAutomatic;
    // "Dear <field>old text, from <field>old text here."
    std::string chars;
    std::vector<TAttr> attrs;
    // Grows the characters and their attributes together, keeping one attribute per character.
    auto add = [&](const std::string& s, const TAttr& a) {
      chars += s;
      attrs.insert(attrs.end(), s.size(), a);
    };
    add("Dear ", plain);
    add(std::string(1, static_cast<char>(WPEditFieldStart)), start);
    add("old text", automatic);
    add(", from ", plain);
    add(std::string(1, static_cast<char>(WPEditFieldStart)), start);
    add("old text", automatic);
    add(" here.", plain);
    // One attribute beyond the text: 36 characters, 37 entries.
    attrs.push_back(plain);
    TParagraph* par = text.FirstPar();
    for (int i = 0; i < 500; ++i) {
      TParProps props;
      props.Text = chars;
      props.Attrs = attrs.data();
      text.FastAddText(par, props);
    }
    text.RenumberIndexes();
    int asked = 0;
    text.OnMailMergeGetText = [&](TObject*, const AnsiString&, TWPMMInsertTextContents* contents) {
      ++asked;
      contents->SetStringValue("Jane Q. Example");
    };
    const auto from = Clock::now();
    text.MergeText();
    Bound(state, "MergeText_1000_fields", Seconds(from), 0.2);
    // Two fields in each of 500 paragraphs, with the callback counting one request per field.
    if (asked != 1000)
      Fail(state, "fields asked", asked, 1000);
  }
}
BENCHMARK(MergeFields)->Unit(benchmark::kMillisecond)->Iterations(3);

void RecalcCells(benchmark::State& state)
{
  // These hooks are globals, not members of the text, so they are set once before the loop and
  // reset after it to keep them from outliving this benchmark.
  _WPInitCalcFormula = [](TWPRTFTextIo*, TStrings*) {};
  _WPCalcFormula = [](TWPRTFTextIo*, const AnsiString&, AnsiString& result, double& value, int) {
    value = 1;
    result = "1";
    return true;
  };
  for (auto _ : state) {
    TWPRTFTextIo text(nullptr);
    TParagraph* par = text.FirstPar();
    for (int row = 0; row < 250; ++row) {
      std::vector<TParProps> cells(4);
      for (TParProps& cell : cells) {
        // The cells start as "0" and the add-on answers "1", so the count below finds only cells
        // whose result was really written back: 250 rows x 4 = 1,000.
        cell.Text = "0";
        cell.CellCommand = "one";
      }
      text.FastAddTable(par, 4, cells.data());
    }
    text.RenumberIndexes();
    const auto from = Clock::now();
    const bool ok = text.RecalcText();
    Bound(state, "RecalcText_1000_cells", Seconds(from), 0.1);
    int computed = 0;
    for (TParagraph* cell = text.FirstPar(); cell; cell = cell->Next)
      if (cell->FirstLine && std::string_view(cell->FirstLine->Chars, cell->FirstLine->Length) == "1")
        ++computed;
    if (!ok || computed != 1000)
      Fail(state, "cells computed", computed, 1000);
  }
  _WPInitCalcFormula = nullptr;
  _WPCalcFormula = nullptr;
}
BENCHMARK(RecalcCells)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
