// The text finder on a generated 10 MB document (paragraphs of 40-200 characters, mixed case,
// attribute runs, object codes) beside the same characters as one std::string, best of 5 each:
// - every hit of a 6-letter word with Next: case-sensitive at most 5 times a std::string::find
//   loop, ignoring case at most 5 times std::search with the code page's lower-case table;
// - ReplaceAll by a 9-letter word at most 10 times building the replaced std::string, with a peak
//   RSS growth of at most 1.5 times the model's growth plus 16 MB;
// - a wildcard search whose second part never occurs at most 2 times the plain search.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/ProcessMemory.h"
#include "platform/core/CodePage.h"
#include "richtext/engine/Wpfinder.h"
#include "richtext/engine/WpRtfInp.h"
#include "tests/support/RichTextModelSize.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

using bench::Fail;
using bench::Seconds;

constexpr size_t DocumentBytes = 10 * 1024 * 1024;
constexpr const char* Word = "parcel";
constexpr const char* Replacement = "consigned";
constexpr int Rounds = 5;

// The document: an engine and its characters with the paragraphs joined by '\n'.
struct TDocument {
  std::unique_ptr<TWPRTFTextInput> Text;
  // Must hold exactly what went into Text: the hit and replacement counts of the reference loops
  // over it are compared with the finder's.
  std::string Flat;
};

// Every paragraph the same for the same seed: words of random letters in mixed case, the searched
// word about once in 500 characters (in other cases now and then), runs of bold, italic, another
// size and colour, and an object code about once in 300 characters.
TDocument Generate()
{
  TDocument doc;
  doc.Text = std::make_unique<TWPRTFTextInput>(nullptr);
  TWPRTFTextInput& text = *doc.Text;
  std::mt19937 rng(20261213);
  // Gives 0 to n - 1. The fixed seed and plain modulo keep the sequence the same with every
  // standard library, which the library's distributions would not promise.
  auto below = [&](unsigned n) { return static_cast<int>(rng() % n); };
  TAttr plain = text.ActAttr;
  plain.Font = static_cast<uint8_t>(text.Header().AddFontName("Arial"));
  plain.Size = 11;
  std::string chars;
  std::vector<TAttr> attrs;
  TParagraph* par = text.FirstPar();
  // The loop stops at the first paragraph that reaches DocumentBytes. A paragraph has at most 199
  // + 10 characters and a '\n', so the 256 spare bytes avoid a reallocation.
  doc.Flat.reserve(DocumentBytes + 256);
  bool first = true;
  while (doc.Flat.size() < DocumentBytes) {
    const int length = 40 + below(161);
    chars.clear();
    attrs.clear();
    TAttr run = plain;
    while (static_cast<int>(chars.size()) < length) {
      if (below(40) == 0) {
        // Starting again from plain keeps styles from piling up: a run differs from plain in one
        // property only, until the next change or the paragraph's end.
        run = plain;
        switch (below(4)) {
        case 0: run.Style += afsBold; break;
        case 1: run.Style += afsItalic; break;
        case 2: run.Size = 14; break;
        default: run.Color = 3; break;
        }
      }
      std::string word;
      // Out of 500 steps, 0 to 4 give the word as searched, 5 and 6 its other cases, 7 to 59 an
      // object code, and the rest a random word of 1 to 9 letters.
      const int pick = below(500);
      if (pick < 5)
        word = Word;
      else if (pick == 5)
        word = "Parcel";
      else if (pick == 6)
        word = "PARCEL";
      else if (pick < 60) {
        TAttr object = run;
        object.Style += afsIsObject;
        chars += '\x01';
        attrs.push_back(object);
        // Skips the space below, so an object code stands directly before whatever follows it.
        continue;
      } else {
        const int n = 1 + below(9);
        for (int i = 0; i < n; ++i) {
          const char c = static_cast<char>('a' + below(26));
          word += below(8) == 0 ? static_cast<char>(c - 'a' + 'A') : c;
        }
      }
      // The space keeps two neighbouring words from forming the searched word across their border.
      word += ' ';
      chars += word;
      // chars and attrs grow together, one attribute for each character, the space included.
      attrs.insert(attrs.end(), word.size(), run);
    }
    // One attribute more than there are characters, level with the terminating zero of c_str().
    attrs.push_back(plain);
    TParProps props;
    // props only borrows the buffers of chars and attrs, so neither may change between here and
    // the call of FastAddText.
    props.TextPtr = chars.c_str();
    props.Attrs = attrs.data();
    text.FastAddText(par, props);
    if (!first)
      doc.Flat += '\n';
    doc.Flat += chars;
    first = false;
  }
  return doc;
}

// Built on the first call and then shared, so callers must leave it unchanged. ReplaceAllHits
// takes only Flat from it and generates its own documents to modify.
TDocument& Document()
{
  static TDocument doc = Generate();
  return doc;
}

// The code page's lower case of every byte.
const std::array<char, 256>& LowerTable()
{
  static const std::array<char, 256> table = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c)
      t[static_cast<size_t>(c)] = AnsiLowerCase(std::string(1, static_cast<char>(c)))[0];
    return t;
  }();
  return table;
}

// Each call binds a new finder, so no search position is carried over from an earlier round. The
// count ends at the first Next that finds nothing.
int FinderHits(TWPRTFTextInput& text, TWPMatchChar mode, const char* pattern, char wildCard = 0)
{
  TWPTextFinder finder;
  finder.Bind(&text);
  finder.MatchMode = mode;
  finder.WildCard = wildCard;
  int hits = 0;
  while (finder.Next(pattern))
    ++hits;
  return hits;
}

int FindLoopHits(const std::string& flat)
{
  const std::string word = Word;
  int hits = 0;
  // Continues behind the whole hit. Nothing is missed by this, since no beginning of "parcel" is
  // also its end and hits cannot overlap.
  for (size_t at = flat.find(word); at != std::string::npos; at = flat.find(word, at + word.size()))
    ++hits;
  return hits;
}

int LowerSearchHits(const std::string& flat)
{
  const auto& lower = LowerTable();
  const std::string word = Word;
  // Where char is signed, bytes from 128 up are negative and would index before the table without
  // the casts.
  auto same = [&](char a, char b) { return lower[static_cast<unsigned char>(a)] == lower[static_cast<unsigned char>(b)]; };
  int hits = 0;
  // A hit lies wholly inside the text, so moving on by the word's size reaches flat.end() at most.
  for (auto at = std::search(flat.begin(), flat.end(), word.begin(), word.end(), same); at != flat.end();
       at = std::search(at + static_cast<std::ptrdiff_t>(word.size()), flat.end(), word.begin(), word.end(), same))
    ++hits;
  return hits;
}

// The best time of Rounds runs of `run`, which returns a count that must be the same every time.
template <class Run>
double Best(Run run, int& count)
{
  double best = 1e9;
  for (int i = 0; i < Rounds; ++i) {
    const auto start = Clock::now();
    // The result is stored before the clock is read again. Only the last round's count is left for
    // the caller.
    count = run();
    best = std::min(best, Seconds(start));
  }
  return best;
}

// Takes seconds and reports milliseconds; bound is a factor. With a reference of 4 ms and a bound
// of 5, ours may take up to and including 20 ms.
void Compare(benchmark::State& state, const char* what, double ours, double reference, double bound)
{
  std::printf("%s: %.3f ms, reference %.3f ms, ratio %.2f (bound %.0f)\n", what, ours * 1000, reference * 1000,
              ours / reference, bound);
  state.counters[std::string(what) + "_ms"] = ours * 1000;
  state.counters[std::string(what) + "_reference_ms"] = reference * 1000;
  state.counters[std::string(what) + "_ratio"] = ours / reference;
  if (ours > bound * reference)
    Fail(state,
         std::string(what) + " (" + std::to_string(ours * 1000) + " ms, reference " + std::to_string(reference * 1000) +
             " ms): ratio above its bound",
         ours / reference, bound);
}

void NextAllHits(benchmark::State& state)
{
  TDocument& doc = Document();
  for (auto _ : state) {
    int ours = 0, reference = 0;
    const double caseFinder = Best([&] { return FinderHits(*doc.Text, wpmtMatchCase, Word); }, ours);
    const double findLoop = Best([&] { return FindLoopHits(doc.Flat); }, reference);
    std::printf("hits: %d case-sensitive\n", ours);
    state.counters["hits_match_case"] = ours;
    // Equal counts come first: the ratio of the times says something only if both sides found the
    // same hits.
    if (ours != reference)
      Fail(state, "case-sensitive hits against the find loop's", ours, reference);
    Compare(state, "match_case", caseFinder, findLoop, 5);

    const double normalFinder = Best([&] { return FinderHits(*doc.Text, wpmtNormal, Word); }, ours);
    const double lowerSearch = Best([&] { return LowerSearchHits(doc.Flat); }, reference);
    std::printf("hits: %d ignoring case\n", ours);
    state.counters["hits_normal"] = ours;
    if (ours != reference)
      Fail(state, "hits ignoring case against std::search's", ours, reference);
    Compare(state, "normal", normalFinder, lowerSearch, 5);
  }
}
// One iteration is enough, as the body already repeats each measurement and keeps the best.
BENCHMARK(NextAllHits)->Unit(benchmark::kMillisecond)->Iterations(1);

void WildcardWithoutSecondPart(benchmark::State& state)
{
  TDocument& doc = Document();
  for (auto _ : state) {
    int plainHits = 0, wildHits = 0;
    const double plain = Best([&] { return FinderHits(*doc.Text, wpmtNormal, Word); }, plainHits);
    // Every "parcel" in any case starts a match that cannot be completed. A finder that scanned to
    // the end of the document for '7' after each of them would take time proportional to hits
    // times size and miss the bound.
    const std::string pattern = std::string(Word) + "*7";  // no digit is generated
    const double wild = Best([&] { return FinderHits(*doc.Text, wpmtNormal, pattern.c_str(), '*'); }, wildHits);
    if (wildHits != 0)
      Fail(state, "wildcard hits where the second part never occurs", wildHits, 0);
    Compare(state, "wildcard", wild, plain, 2);
  }
}
BENCHMARK(WildcardWithoutSecondPart)->Unit(benchmark::kMillisecond)->Iterations(1);

void ReplaceAllHits(benchmark::State& state)
{
  for (auto _ : state) {
    const std::string& flat = Document().Flat;
    int reference = 0;
    const double building = Best(
        [&] {
          const std::string word = Word;
          std::string out;
          // A replacement adds 3 characters, so the extra 1/64 lasts for up to one hit in 192
          // characters without a reallocation.
          out.reserve(flat.size() + flat.size() / 64);
          size_t from = 0;
          int n = 0;
          for (size_t at = flat.find(word); at != std::string::npos; at = flat.find(word, from)) {
            out.append(flat, from, at - from);
            out += Replacement;
            from = at + word.size();
            ++n;
          }
          // Copies the rest behind the last hit, or the whole text if there was none.
          out.append(flat, from, std::string::npos);
          // Keeps the optimizer from dropping the string, which is otherwise unused.
          benchmark::DoNotOptimize(out.data());
          return n;
        },
        reference);

    double best = 1e9, worstGrowth = 0, boundAtWorst = 0;
    int count = 0;
    for (int round = 0; round < Rounds; ++round) {
      // ReplaceAll changes the document, so each round needs a new one; generating it stays
      // outside the measured time.
      TDocument doc = Generate();
      const size_t modelBefore = testing_support::RichTextModelSize(*doc.Text).Bytes;
      // Gives free heap pages back to the system. Otherwise ReplaceAll could reuse pages that are
      // still resident from earlier work, and the growth would look too small.
      malloc_trim(0);
      // VmHWM is a high-water mark, so it has to be reset before the run or an earlier, higher
      // peak would be counted as growth.
      bench::ResetPeakRSS();
      const long rssBefore = bench::StatusKB("VmRSS");
      TWPTextFinder finder;
      finder.Bind(doc.Text.get());
      finder.MatchMode = wpmtMatchCase;
      const auto start = Clock::now();
      count = finder.ReplaceAll(Word, Replacement);
      best = std::min(best, Seconds(start));
      const double growth = static_cast<double>(bench::StatusKB("VmHWM") - rssBefore) * 1024.0;
      const size_t modelAfter = testing_support::RichTextModelSize(*doc.Text).Bytes;
      // The sizes are unsigned; without the test a model that shrank would give a huge difference
      // instead of no growth.
      const double modelGrowth = modelAfter > modelBefore ? static_cast<double>(modelAfter - modelBefore) : 0.0;
      const double bound = 1.5 * modelGrowth + 16.0 * 1024 * 1024;
      // Keeps the round that comes closest to its own bound or exceeds it most, not the one with
      // the largest growth: 20 MB against 25 outranks 30 MB against 40. Round 0 is always taken,
      // because the initial zeros would otherwise outrank every round within its bound.
      if (growth - bound > worstGrowth - boundAtWorst || round == 0) {
        worstGrowth = growth;
        boundAtWorst = bound;
      }
      if (count != reference)
        Fail(state, "replacements against the reference's", count, reference);
    }
    std::printf("replace_all: %d replacements, peak RSS growth %.1f MB (bound %.1f MB)\n", count,
                worstGrowth / 1048576, boundAtWorst / 1048576);
    state.counters["replacements"] = count;
    state.counters["rss_growth_MB"] = worstGrowth / (1024.0 * 1024.0);
    state.counters["rss_bound_MB"] = boundAtWorst / (1024.0 * 1024.0);
    Compare(state, "replace_all", best, building, 10);
    if (worstGrowth > boundAtWorst)
      Fail(state, "peak RSS growth above its bound (MB)", worstGrowth / 1048576, boundAtWorst / 1048576);
  }
}
BENCHMARK(ReplaceAllHits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
