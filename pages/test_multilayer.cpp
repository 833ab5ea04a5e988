/*
 * Shows the post-training menu and sends the user's choice on to another page. A double-click or
 * Enter in either MenuList ends as DblClick(), and the slot then asks ListIndex() which row is
 * chosen, so the order of the list texts must agree with the page table and the switch cases.
 * Pages are reached through App, and FreshStart in the shared NetworkState carries the choice
 * between starting anew and going on, so it is set before pages are opened or closed. On loading
 * and on activation the responses are recorded before the frame's start-up.
 */
#include "pages/test_multilayer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "engine/record_responses.h"
#include "frame/file_lists.h"
#include "frame/twips.h"
#include "frame/page_controls.h"
#include "pages/app.h"

namespace quorvel {
namespace {

const char* const kNothingSelected = "No method for continuing has been selected!";

}  // namespace

MenuList::MenuList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  QFont larger = font();
  larger.setPointSizeF(larger.pointSizeF() + 2);
  setFont(larger);
  setSpacing(2);
}

int MenuList::ListIndex() const {
  const QListWidgetItem* item = currentItem();
  // A list can hold a current item that is not selected, so both are checked; otherwise a row the
  // user does not see as chosen would be acted on.
  if (item == nullptr || !item->isSelected()) return -1;
  return row(item);
}

void MenuList::mousePressEvent(QMouseEvent* event) {
  // Accepted but not passed on, so the base class gets no chance to change the selection.
  if (HitsNoItem(*this, *event)) {
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void MenuList::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class goes first, so the row under the pointer is dealt with before a slot asks
  // ListIndex(). Other mouse buttons give no DblClick().
  QListWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DblClick();
}

void MenuList::keyPressEvent(QKeyEvent* event) {
  // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested.
  // Returning here keeps the base class from acting on the key as well.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit DblClick();
    return;
  }
  QListWidget::keyPressEvent(event);
}

TestMultilayer::TestMultilayer(App& app, QWidget* parent)
    : Page("TestMultilayer", "Testing The Multilayer Perceptron -- Marvish Neural Network Code",
           PageFrame::Design{kDesignWidth, kDesignHeight}, parent),
      app_(app) {
  // Client area: 11295 x 9690 twips.
  label5_ = MakeLabel(this, "Label5",
                      "Choose A Method For Examining Network Performance By Double-Clicking One Of The List Items "
                      "Below:",
                      TwipsRect(600, 360, 10095, 600), true);

  testList_ = new MenuList(this);
  testList_->setObjectName("TestList");
  testList_->addItems({"Probe Network Responses To Selected Patterns", "Save Summary As A Text File",
                       "Plot SSE By Sweeps", "Plot Jittered Density Plots Of Hidden Units"});
  testList_->setGeometry(TwipsRect(600, 1020, 10095, 1800));

  label1_ = MakeLabel(this, "Label1", "Or....", TwipsRect(600, 3120, 3000, 360), true);

  label4_ = MakeLabel(this, "Label4",
                      "Choose A Method For Continuing Training By Double-Clicking One Of The List Items Below:",
                      TwipsRect(600, 3660, 10095, 600), true);

  continueList_ = new MenuList(this);
  continueList_->setObjectName("ContinueList");
  continueList_->addItems({"Reset Weights And Train Again", "Keep Current Weights And Continue Training",
                           "Train A New Network On A New Problem", "Test Current Network On A New Problem"});
  continueList_->setGeometry(TwipsRect(600, 4320, 10095, 1800));

  command2_ = new QPushButton("Exit Program", this);
  command2_->setObjectName("Command2");
  // Centred in the client area: (11295 - 3405) / 2 = 3945.
  command2_->setGeometry(TwipsRect(3945, 6720, 3405, 600));

  // Ours, not the page's design: the Explore page, in the free space below the exit button.
  exploreButton_ = new QPushButton("Explore...", this);
  exploreButton_->setObjectName("ExploreButton");
  exploreButton_->setGeometry(TwipsRect(3945, 7560, 3405, 600));
  exploreButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  exploreButton_->setToolTip("See the network learn: diagram, decision surface, error curve, repeated runs and the "
                             "random seed (Ctrl+Shift+E)");
  connect(exploreButton_, &QPushButton::clicked, this, [this] { app_.Open(PageId::Explore); });
  networkFileButton_ = new QPushButton("Network File...", this);
  networkFileButton_->setObjectName("NetworkFileButton");
  // Starts 120 twips right of the Explore button, which ends at 3945 + 3405 = 7350, and itself
  // ends at 7470 + 3225 = 10695, level with the lists' right edge.
  networkFileButton_->setGeometry(TwipsRect(7470, 7560, 3225, 600));
  networkFileButton_->setToolTip("Save this network to a file, to open it again later or hand it to a class");
  connect(networkFileButton_, &QPushButton::clicked, this, [this] { app_.Open(PageId::NetworkFile); });

  label3_ = MakeLabel(this, "Label3", "Quorvel-lite: a teaching tool for small multilayer perceptrons.",
                      TwipsRect(600, 8640, 10095, 420));
  label3_->setAlignment(Qt::AlignCenter);

  connect(testList_, &MenuList::DblClick, this, &TestMultilayer::TestListDblClick);
  connect(continueList_, &MenuList::DblClick, this, &TestMultilayer::ContinueListDblClick);
  connect(command2_, &QPushButton::clicked, this, &TestMultilayer::Command2Click);

  // Load: the recorded figures follow the current weights and patterns before anything else.
  RecordAndStartUp();
}

void TestMultilayer::OnActivate() { RecordAndStartUp(); }

void TestMultilayer::RecordAndStartUp() {
  RecordNetworkResponses(app_.State());
  Frame().StartUp();
}

void TestMultilayer::ShowNothingSelected() {
  app_.Ui().Message(this, kNothingSelected, QString(), MessageIcon::None, MessageButtons::Ok, DialogAnswer::Ok);
}

void TestMultilayer::TestListDblClick() {
  // In the order of testList_'s items: row 2, "Plot SSE By Sweeps", gives PlotSSEdata.
  static constexpr PageId kAnalysisPages[] = {PageId::ProbeNetwork, PageId::SaveResults, PageId::PlotSSEdata,
                                              PageId::JitterPlot};
  const int index = testList_->ListIndex();
  // -1 means nothing is selected; the upper bound keeps the index inside the four-entry table.
  if (index < 0 || index > 3) {
    ShowNothingSelected();
    return;
  }
  // A page that is not built yet opens nothing; the menu stays open in every case.
  app_.Open(kAnalysisPages[index]);
}

void TestMultilayer::ContinueListDblClick() {
  NetworkState& state = app_.State();
  switch (continueList_->ListIndex()) {
    case 0:  // Reset Weights And Train Again
      state.FreshStart = true;
      // Opened before this page closes, so the program does not run out of open pages in between.
      app_.Open(PageId::Multilayer);
      app_.Close(PageId::TestMultilayer);
      break;
    case 1:  // Keep Current Weights And Continue Training: the setup page is still open behind.
      state.FreshStart = false;
      app_.Close(PageId::TestMultilayer);
      break;
    case 2:  // Train A New Network On A New Problem: the load-file page sets FreshStart itself.
      // The load-file page must be open before the other two close, since the program ends with
      // its last page.
      app_.Open(PageId::LoadFile);
      app_.Close(PageId::Multilayer);
      app_.Close(PageId::TestMultilayer);
      break;
    case 3:  // Test Current Network On A New Problem: the menu stays open beside it.
      state.FreshStart = false;
      app_.Open(PageId::Generalize);
      break;
    default:
      ShowNothingSelected();
      break;
  }
}

void TestMultilayer::Command2Click() {
  // The program ends when its last page has closed; analysis pages still open stay open.
  app_.Close(PageId::Multilayer);
  app_.Close(PageId::TestMultilayer);
}

}  // namespace quorvel
