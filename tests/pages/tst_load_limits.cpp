// A pattern file whose network does not fit in memory, driven through the real pages under a
// real address-space limit (setrlimit, as `ulimit -v` sets it): the load-file page refuses it,
// the setup page refuses to build it, and Start Training never reaches a network built in part.

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <memory>

#include "engine/network_state.h"
#include "engine/pattern_file.h"
#include "engine/table_memory.h"
#include "frame/dialogs.h"
#include "frame/file_lists.h"
#include "pages/app.h"
#include "pages/load_file.h"
#include "pages/multilayer.h"
#include "page_test_support.h"

using namespace quorvel;

namespace {

// One pattern of 32767 inputs and one target, with as many hidden units: the network's
// input-to-hidden table alone takes about 8.6 GB, the patterns only half a megabyte.
std::string WideFileText() {
  std::string text = "1 32767 32767 1\n";
  for (int i = 0; i < 32767; ++i) text += i % 2 ? "1 " : "0 ";
  return text + "\n1\n";
}

constexpr char kXor[] = "1 2 2 4\n0 0\n0 1\n1 0\n1 1\n0\n1\n1\n0\n";

std::uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Lowers the soft address-space limit for its lifetime, as `ulimit -v` would for the process.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::uint64_t bytes) {
    getrlimit(RLIMIT_AS, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_AS, &lowered) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

using quorvel::testing::Child;
using quorvel::testing::Type;

}  // namespace

class TestLoadLimits : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir folder_;
  std::uint64_t wideNetworkBytes_ = NetworkTableBytes(1, 32767, 32767);

 private slots:
  void initTestCase();
  void loadFileRefusesAFileWhoseNetworkExceedsTheMemory();
  void setupPageThatCannotBuildTheNetworkLeavesItAndStartTrainingBuildsWhatItNeeds_data();
  void setupPageThatCannotBuildTheNetworkLeavesItAndStartTrainingBuildsWhatItNeeds();
};

void TestLoadLimits::initTestCase() {
  QVERIFY(folder_.isValid());
  std::ofstream(QDir(folder_.path()).filePath("wide.net").toStdString()) << WideFileText();
  std::ofstream(QDir(folder_.path()).filePath("xor.net").toStdString()) << kXor;
  QVERIFY(wideNetworkBytes_ > 8'000'000'000ULL);
}

// The reader counts the network a training file needs against what the program can be given,
// so under `ulimit -v` the file is refused at the double-click, naming the size.
void TestLoadLimits::loadFileRefusesAFileWhoseNetworkExceedsTheMemory() {
  NetworkState state;
  ScriptedDialogs dialogs;
  App app(state, dialogs);
  app.Register(PageId::LoadFile, [](App& a) -> QWidget* { return new LoadFile(a); });
  QVERIFY(QDir::setCurrent(folder_.path()));
  auto* page = qobject_cast<LoadFile*>(app.Open(PageId::LoadFile));
  QVERIFY(page != nullptr);
  QVERIFY(QTest::qWaitForWindowExposed(page));
  FileList* list = page->File1();
  QTRY_COMPARE(list->count(), 2);

  const auto doubleClick = [list](const QString& name) {
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->text() != name) continue;
      const QPoint at = list->visualItemRect(list->item(i)).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
      return true;
    }
    return false;
  };
  QVERIFY(doubleClick("xor.net"));
  QCOMPARE(state.NumInputs, 2);
  QVERIFY(dialogs.Messages.empty());
  {
    AddressSpaceLimit limit(AddressSpaceInUse() + (std::uint64_t{1} << 30));
    QVERIFY(limit.Ok());
    QVERIFY(doubleClick("wide.net"));
  }
  QCOMPARE(dialogs.Messages.size(), std::size_t{1});
  const QString text = dialogs.Messages[0].Text;
  QVERIFY2(text.contains("\"wide.net\" is too large for this computer"), qPrintable(text));
  QVERIFY2(text.contains(QString::fromStdString(MemorySizeText(wideNetworkBytes_ + PatternTableBytes(1, 32767, 32767, 1)))),
           qPrintable(text));
  // The refused file changed nothing: xor is still the file read.
  QCOMPARE(state.NumInputs, 2);
  QCOMPARE(state.NumPatterns, 4);
  QCOMPARE(Child<QLineEdit>(page, "OutputText_0")->text(), QString("xor.net"));
  app.Close(PageId::LoadFile);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLoadLimits::setupPageThatCannotBuildTheNetworkLeavesItAndStartTrainingBuildsWhatItNeeds_data() {
  QTest::addColumn<bool>("belowNeed");
  QTest::addColumn<QString>("expected");
  // A limit below what the network needs is refused before anything is allocated; one above
  // it, but below it and what the process already holds, makes the allocation itself fail.
  QTest::newRow("refused before allocating") << true << "would take 8.6 GB, but the program can be given at most";
  QTest::newRow("allocation fails") << false << "Out of memory error: \r";
}

void TestLoadLimits::setupPageThatCannotBuildTheNetworkLeavesItAndStartTrainingBuildsWhatItNeeds() {
  QFETCH(bool, belowNeed);
  QFETCH(QString, expected);
  NetworkState state;
  ScriptedDialogs dialogs;
  App app(state, dialogs);
  app.Register(PageId::Multilayer, [](App& a) -> QWidget* { return new Multilayer(a); });
  // A network built for xor, then the wide file read as the load-file page reads it when the
  // memory is there.
  QVERIFY(ReadPatternText(state, kXor, "xor.net"));
  AllocateNetwork(state);
  PatternFileLimits plenty;
  plenty.MemoryBytes = UINT64_MAX;
  const PatternFileResult read = ReadPatternText(state, WideFileText(), "wide.net", plenty);
  QVERIFY2(read.Ok, read.Message.c_str());
  state.PatternFileName = "wide.net";
  state.FreshStart = true;
  state.Random.SetSeedSource([] { return std::uint64_t{7}; });

  const std::uint64_t inUse = AddressSpaceInUse();
  QVERIFY2(inUse > (std::uint64_t{64} << 20), "the process holds too little address space for the test");
  // Past the check, only a machine with the memory for the network can fail the allocation itself.
  const std::uint64_t physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  if (!belowNeed && physical < wideNetworkBytes_ + inUse)
    QSKIP("this machine has less physical memory than the network: its check refuses before allocating");
  Multilayer* page = nullptr;
  {
    AddressSpaceLimit limit(belowNeed ? inUse + (std::uint64_t{1} << 30) : wideNetworkBytes_ + inUse / 2);
    QVERIFY(limit.Ok());
    page = qobject_cast<Multilayer*>(app.Open(PageId::Multilayer));
  }
  QVERIFY(page != nullptr);
  QCOMPARE(dialogs.Messages.size(), std::size_t{1});
  // Nothing of the network changed: it is still the one built for xor.
  QCOMPARE(state.InputUnits.size(), std::size_t{3});
  QCOMPARE(state.HiddenUnits.size(), std::size_t{3});
  QCOMPARE(state.InputHiddenWeights.LastRow(), 2);
  QVERIFY(!NetworkFitsPatternSet(state));
  QVERIFY(!state.NetworkBuiltForPatterns);

  // With the memory back and fewer hidden units, Start Training builds the network for this
  // file and trains it.
  QVERIFY(QTest::qWaitForWindowExposed(page));
  Type(Child<QLineEdit>(page, "HiddenUnitsBox"), "2");
  Type(Child<QLineEdit>(page, "SweepsBox"), "5");
  QTest::mouseClick(Child<QPushButton>(page, "StartTraining"), Qt::LeftButton);
  QCOMPARE(dialogs.Messages.size(), std::size_t{1});
  const QString text = dialogs.Messages[0].Text;
  QVERIFY2(text.contains(expected), qPrintable(text));
  QVERIFY2(text.contains("The network for wide.net, with 32767 hidden units, cannot be built"), qPrintable(text));
  QVERIFY(NetworkFitsPatternSet(state));
  QVERIFY(state.NetworkBuiltForPatterns);  // the report may be written for it
  QCOMPARE(state.NumHidden, 2);
  QCOMPARE(state.InputUnits.size(), std::size_t{32768});
  QCOMPARE(state.OutputUnits.size(), std::size_t{2});
  QVERIFY(state.EpochsDone >= 1);
  app.Close(PageId::Multilayer);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(TestLoadLimits)
#include "tst_load_limits.moc"
