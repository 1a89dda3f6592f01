/*
 * Builds the main window, joins the parts that handle machines, port, transfers, scans and
 * records, and keeps the window's outer height in layout units while a window manager adds its
 * frame. The constructor makes the regions, then the parts that work on them, then the
 * connections, and last loads the stored layout. Signals from icons, menu and toolbar are passed
 * on to those parts. A height set by the program comes in through ChangeHeight and one set from
 * outside through resizeEvent; both end in HandleResize, which lets layout_ settle the height and
 * then places the panes.
 */
#include "shell/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "common/LayoutUnits.h"
#include "config/SetupDialog.h"
#include "serial/PortDiagnosis.h"
#include "serial/ReceiveLimits.h"
#include "shell/CloseRequestFilter.h"

namespace quorva {

namespace {

// How many sizes from before the frame was known the window manager may still report.
constexpr int kSettlingAnswers = 3;

// Takes its rectangle in layout units and converts it to pixels. An invalid colour, such as a
// default QColor, leaves the frame without a background of its own. The parent owns the frame.
QFrame* Region(QWidget* parent, const char* name, QRect units, QFrame::Shape shape,
               QFrame::Shadow shadow, const QColor& color) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(shape);
  frame->setFrameShadow(shadow);
  frame->setGeometry(UnitsToPixels(units.x(), units.y(), units.width(), units.height()));
  if (color.isValid()) {
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, color);
    frame->setPalette(palette);
  }
  return frame;
}

}  // namespace

MainWindow::MainWindow(Services services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      s_(std::move(services)),
      settingsFile_(s_.programFolder) {
  setObjectName(QStringLiteral("frmQuorva"));
  setWindowTitle(QStringLiteral("Quorva"));
  // These limits do not count a frame yet; FollowFrame sets both again, less the frame, once its
  // size is known.
  setFixedWidth(UnitsToPixels(PaneLayout::kWindowWidth));
  setMinimumHeight(UnitsToPixels(PaneLayout::kMinimumHeight));

  CreateRegions();
  StackRegions();
  store_ = std::make_unique<SettingsStore>(settingsFile_, machines_, *this, s_.dialogs);
  display_ = std::make_unique<MachinePanelDisplay>(*upper_, *transmit_, machines_);
  port_ = std::make_unique<PortControl>(s_.serialPort, machines_, *display_);
  // Without folders to look in there is no client, and the port control is left without a lender.
  // The port control only borrows the pointer; serveClient_ owns the object.
  if (!s_.serveFolders.isEmpty()) {
    serveClient_ = std::make_unique<ServeClient>(s_.serveFolders);
    port_->SetLender(serveClient_.get());
  }
  // From here on each part takes references to parts built above it, so the order of construction
  // cannot be changed freely. The current machine is passed as a function, so it is looked up when
  // needed and not fixed now.
  transmitSide_ = std::make_unique<TransmitSide>(*transmit_, s_.serialPort, machines_, programs_,
                                                 s_.dialogs,
                                                 [this] { return machines_.CurrentMachine(); });
  transmitSide_->Sender().SetPortControl(port_.get());
  panel_ = std::make_unique<MachinePanel>(
      *display_,
      MachinePanel::Services{machines_, programs_, *store_, *port_, *transmitSide_, *this,
                             s_.dialogs});
  receiveSide_ = std::make_unique<ReceiveSide>(
      this, s_.serialPort, machines_, *port_, programs_, *transmitSide_,
      ReceiveSide::Services{s_.programFolder, s_.dialogs, [this] { store_->SaveMachines(0); }});
  scanSide_ = std::make_unique<ScanSide>(
      this, s_.serialPort, s_.scanPorts, machines_, *port_, *receiveSide_, *transmitSide_,
      ScanSide::Services{s_.dialogs, [this] { store_->SaveMachines(0); },
                         [this] { panel_->ShowSelectedMachine(); }});
  recordSide_ =
      std::make_unique<RecordSide>(this, transmit_->StopButton(), machines_, *transmitSide_,
                                   *receiveSide_, *scanSide_, s_.dialogs, s_.dataFolder);
  opener_ = std::make_unique<ProgramOpener>(
      ProgramOpener::Services{machines_, s_.dialogs, transmitSide_->Loader(), programs_,
                              [this] { return store_->SaveMachines(0); }});
  // Connected only when all parts exist, since the handlers use them through their pointers. Load
  // comes last because it already resizes the window, builds the icons and applies the layout.
  ConnectRegions();
  ConnectCommands();
  Load();
}

MainWindow::~MainWindow() = default;

MainWindow::Parts MainWindow::Harness() {
  return {machines_,     programs_,       *panel_,       *port_,     *store_,
          layout_,       upper_,          transmit_,     toolbar_,   menu_,
          *transmitSide_, *receiveSide_,  *scanSide_,    *recordSide_};
}

void MainWindow::CreateRegions() {
  // Back to front; StackRegions settles the order.
  blank_ = Region(this, "txtBlank", {0, PaneLayout::kQueueTop, 2560, 1780}, QFrame::StyledPanel,
                  QFrame::Sunken, Qt::white);
  toolbar_ = new Toolbar(this);
  toolbar_->setGeometry(UnitsToPixels(30, 0, 9190, 375));
  backdrop_ =
      Region(this, "Text1", {0, 360, 9255, 3975}, QFrame::StyledPanel, QFrame::Sunken, Qt::white);
  upper_ = new UpperPanel(this);
  upper_->setGeometry(UnitsToPixels(75, 405, 9060, 3840));
  divider_ = Region(this, "Frame7", {2540, 600, 45, 3500}, QFrame::NoFrame, QFrame::Plain,
                    QColor(224, 224, 224));
  hiddenStore_ =
      Region(this, "Frame12", {120, 7080, 9135, 1575}, QFrame::NoFrame, QFrame::Plain, QColor());
  // Made before the transmit pane, which takes it as an argument, and kept out of sight.
  hiddenStore_->hide();
  transmit_ = new TransmitPane(this, hiddenStore_);
  menu_ = new MachineMenu(this);
}

void MainWindow::StackRegions() {
  // The list runs from front to back, but raise() puts a widget above its siblings, so the loop
  // goes through it backwards: blank_ is raised first and ends at the bottom, hiddenStore_ last
  // and ends on top. A new region needs its place in this list.
  QList<QWidget*> frontToBack{hiddenStore_, menu_};
  frontToBack << transmit_->WindowControlsFrontToBack();
  frontToBack << transmit_ << divider_ << upper_ << backdrop_ << toolbar_ << blank_;
  for (auto it = frontToBack.crbegin(); it != frontToBack.crend(); ++it) (*it)->raise();
}

void MainWindow::ConnectRegions() {
  MachineIconArea* icons = upper_->IconArea();
  connect(icons, &MachineIconArea::iconClicked, this,
          [this](int machine) { panel_->SelectMachine(machine); });
  connect(icons, &MachineIconArea::addMachineRequested, this, [this] { panel_->AddMachine(); });
  connect(icons, &MachineIconArea::filesDropped, this,
          [this](int machine, const QStringList& paths) { panel_->DropFiles(machine, paths); });
  connect(icons, &MachineIconArea::renameEnded, this, [this] { panel_->CommitRename(); });
  // The signal's value is used as a distance, not a position: ResizePane moves the pane from where
  // it stands.
  connect(transmit_, &TransmitPane::paneDragged, this, &MainWindow::ResizePane);
  connect(upper_, &UpperPanel::portDetailsRequested, this, [this](const QString& details) {
    s_.dialogs.ShowMessage(QStringLiteral("Why the port cannot be used"), details,
                           MessageIcon::Information, MessageButtons::Ok);
  });
}

void MainWindow::ConnectCommands() {
  // The callbacks are matched by position, not by name, so their order here must stay that of the
  // Commands struct. Each one looks up the current machine when it runs.
  menuCommands_ = std::make_unique<MachineMenuCommands>(
      [this] { return port_->PortUsable(); },
      MachineMenuCommands::Commands{
          [this] { opener_->OpenProgram(); },
          [this] { receiveSide_->StartReceive(machines_.CurrentMachine()); },
          [this] { transmitSide_->Loader().ClearTransmit(machines_.CurrentMachine()); },
          [this] { panel_->StartRename(); }, [this] { panel_->DeleteMachine(); },
          [this] { panel_->EditMachine(); },
          [this] { scanSide_->StartPortScan(machines_.CurrentMachine()); }});
  MachineIconArea* icons = upper_->IconArea();
  // Whether a transfer is running is read at the moment of the release, so the menu goes by the
  // state the operator sees.
  connect(icons, &MachineIconArea::iconReleased, this,
          [this](int machine, Qt::MouseButton button, int x) {
            menu_->OnIconReleased(MachinePanel::IconPosition(machine).x(), button, x,
                                  transmitSide_->TransferRunning());
          });
  menu_->CloseOnBackgroundClick(icons);
  connect(menu_, &MachineMenu::itemChosen, this, [this](const QString& caption) {
    // A chosen item closes the menu before its command runs: a question or a dialog of the
    // command would otherwise show over a menu that is still drawn, as if it were still open.
    menu_->Close();
    menuCommands_->Run(caption);
  });

  connect(toolbar_, &Toolbar::exitRequested, this,
          [this] { RunToolbarCommand(ToolbarCommand::Exit, [this] { close(); }); });
  connect(toolbar_, &Toolbar::editorRequested, this, [this] {
    RunToolbarCommand(ToolbarCommand::Editor,
                      [this] { receiveSide_->ShowEditor(machines_.CurrentMachine()); });
  });
  connect(toolbar_, &Toolbar::clearRequested, this, [this] {
    RunToolbarCommand(ToolbarCommand::Clear, [this] {
      transmitSide_->Loader().ClearTransmit(machines_.CurrentMachine());
    });
  });
  connect(toolbar_, &Toolbar::setupRequested, this,
          [this] { RunToolbarCommand(ToolbarCommand::Setup, [this] { panel_->EditMachine(); }); });
  connect(toolbar_, &Toolbar::menuRequested, this, [this] {
    // The same button opens and closes the menu, depending on whether it is open now.
    RunToolbarCommand(ToolbarCommand::Menu, [this] {
      if (menu_->IsOpen()) {
        menu_->Close();
      } else {
        menu_->ShowMachineMenu();
      }
    });
  });
  connect(toolbar_, &Toolbar::receiveRequested, this, [this] {
    RunToolbarCommand(ToolbarCommand::Receive,
                      [this] { receiveSide_->StartReceive(machines_.CurrentMachine()); });
  });
}

// The one gate for toolbar commands. The state is read at the click, and a command that is not
// allowed is dropped without a message. Items chosen in the machine menu do not pass here; they go
// through menuCommands_.
void MainWindow::RunToolbarCommand(ToolbarCommand command, const std::function<void()>& run) {
  const ToolbarState state{transmitSide_->TransferRunning(), machines_.HasCurrentMachine()};
  if (ToolbarCommandAllowed(command, state)) run();
}

// Starts from a known layout, the minimum height with the pane not moved, before the stored height
// and pane position are applied on top of it.
void MainWindow::Load() {
  ChangeHeight(PaneLayout::kMinimumHeight);
  ResizePane(0);
  panel_->BuildMachineIcons();
  store_->KeepUnreadMachines();
  // The stored height is fitted to the screen and written back first, so that ChangeHeight below
  // and a later save use the fitted value.
  machines_.SetPageHeight(PaneLayout::OpeningHeight(machines_.PageHeight(), ScreenUnits()));
  transmit_->ApplyFontSize(machines_.FontSize(), false);
  ChangeHeight(machines_.PageHeight());
  // The pane was laid out at its lowest top; this moves it to the stored one, within limits. The
  // stored top is limited first: a hand-edited one far out of range must not overflow the move.
  const int storedTop =
      std::clamp(machines_.DragBarYPos(), PaneLayout::kHighestPaneTop, PaneLayout::kLaidOutPaneTop);
  // The laid-out top is the upper end of the clamp, so this distance is zero or negative. Were it
  // 4,000 and the stored top 3,500, the pane would move by -500.
  ResizePane(storedTop - PaneLayout::kLaidOutPaneTop);

  // The main port and every scan port get the same receive limits. The pointers are used
  // unchecked, so scanPorts must hold no null.
  std::vector<SerialComponent*> ports{&s_.serialPort};
  ports.insert(ports.end(), s_.scanPorts.begin(), s_.scanPorts.end());
  for (SerialComponent* port : ports) ApplyReceiveLimits(*port);
}

// May be called again: a close request filter already installed is kept, and a null one, as where
// there is no X11, is simply asked for once more.
void MainWindow::ShowCentred() {
  if (const QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    // Centres the outer height, frame included as far as it is known. A window 600 wide and 400
    // high with a frame of 30 gets its corner 300 left of the centre and 215 above it.
    move(available.center() - QPoint(width() / 2, (height() + frameHeight_) / 2));
  }
  show();
  // The close box ends the program even while a modal window is open.
  if (!closeRequests_) closeRequests_ = CloseRequestFilter::InstallFor(this, [this] { close(); });
}

// Moves the pane by dy from its present top. The top that layout_ settles on is what gets stored,
// not the one asked for, and it is stored even when dy is 0.
void MainWindow::ResizePane(int dy) {
  layout_.ResizePane(dy);
  machines_.SetDragBarYPos(layout_.PaneTop());
  ApplyLayout();
}

double MainWindow::WindowHeight() const {
  return heightUnits_;
}

double MainWindow::ScreenHeight() const {
  return ScreenUnits();
}

// Uses the whole screen, not only the part free of panels. With no screen at all it returns the
// largest int, so that a missing screen sets no limit.
int MainWindow::ScreenUnits() const {
  const QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(PixelsToUnits(screen->geometry().height()))
                           : std::numeric_limits<int>::max();
}

// The fraction is cut off, not rounded: 7200.9 becomes 7200.
void MainWindow::SetWindowHeight(double height) {
  ChangeHeight(static_cast<int>(height));
}

// The new height is stored before the resize, so resizeEvent finds the size it expects and does
// not take it for one set from outside. HandleResize is called directly as well, because a resize
// to the same size, or of a window not yet shown, brings no event at once.
void MainWindow::ChangeHeight(int height) {
  heightUnits_ = height;
  resize(width(), UnitsToPixels(heightUnits_) - frameHeight_);
  HandleResize();
}

void MainWindow::ApplyFontSize(int points) {
  transmit_->ApplyFontSize(points, true);
}

void MainWindow::RunSetup(bool adding, int machine) {
  SetupDialog dialog(
      SetupDialog::Services{
          machines_, *store_, s_.dialogs, s_.programFolder, [this] { panel_->BuildMachineIcons(); },
          [this] { panel_->ShowSelectedMachine(); },
          [](int portIndex) { return DescribePortStatus(DiagnosePort(portIndex)); }},
      adding, machine, this);
  if (adding) {
    // A new machine gets the defaults without the operator seeing the dialog.
    dialog.Save();
  } else {
    // Runs an event loop of its own until the dialog closes, so this window's timers and signals
    // go on meanwhile.
    dialog.exec();
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window has no maximise button, but some window managers (openbox) draw one whatever the
  // window asks for: a maximise from there is undone, and the window keeps its size.
  if (event->type() == QEvent::WindowStateChange && isMaximized()) {
    // Put off until the event loop runs again, so the state is not changed from inside its own
    // change event. It is checked again then, since it may have changed, and the timer is dropped
    // if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (isMaximized()) setWindowState(windowState() & ~Qt::WindowMaximized);
    });
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Has to come first, because the outer height below is worked out with frameHeight_.
  FollowFrame();
  const int outer = height() + frameHeight_;
  const int wanted = UnitsToPixels(heightUnits_);
  // Say 600 pixels are wanted and the frame takes 30. An inside of 570 matches and ends the
  // settling. An inside of 600 makes 630: while settling_ is above 0 that is a late answer, and
  // 570 is asked for again; afterwards it counts as a new height.
  if (outer == wanted) {
    settling_ = 0;
  } else if (settling_ > 0) {
    // The window manager answering a request from before it framed the window.
    --settling_;
    resize(width(), wanted - frameHeight_);
    return;
  } else {
    // A size that is neither expected nor a late answer comes from outside, such as the operator
    // dragging the edge, and becomes the window's height.
    heightUnits_ = static_cast<int>(PixelsToUnits(outer));
  }
  HandleResize();
}

// The frame can become known or change without the inside being resized, so a move and the showing
// of the window look at it too. FollowFrame returns at once when nothing has changed.
void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FollowFrame();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FollowFrame();
}

// Every way of closing ends here, whether from the toolbar, the window manager or the close
// request filter, and none is refused. Settings are saved first, and endProgram comes last because
// the other steps must be done by then.
void MainWindow::closeEvent(QCloseEvent* event) {
  store_->SaveAtExit();
  // A program being received is kept, and what runs is recorded, before everything ends.
  recordSide_->EndAtExit();
  event->accept();
  s_.endProgram();
}

void MainWindow::HandleResize() {
  // The resize below can bring a resizeEvent that calls this method again; the flag stops that
  // inner call. A minimised window keeps the layout it had.
  if (isMinimized() || handlingResize_) return;
  handlingResize_ = true;
  // The layout may settle on another height than the one asked for. It is stored before the window
  // is resized, so the resizeEvent that follows finds the two equal.
  const int height = layout_.Resize(heightUnits_);
  if (height != heightUnits_) {
    heightUnits_ = height;
    resize(width(), UnitsToPixels(height) - frameHeight_);
  }
  ApplyLayout();
  handlingResize_ = false;
}

// Only the height of blank_ follows the layout; its width of 2560 units is the same as in
// CreateRegions and must be changed in both places.
void MainWindow::ApplyLayout() {
  transmit_->ApplyLayout(layout_);
  blank_->resize(UnitsToPixels(2560), UnitsToPixels(layout_.QueueHeight()));
}

// Top and bottom of the frame together, in pixels: 630 outside and 600 inside give 30. It is 0 as
// long as no frame is known.
int MainWindow::FramePixels() const {
  return frameGeometry().height() - height();
}

void MainWindow::FollowFrame() {
  // The window's width and height are its outer ones, frame included, as the operator sees them.
  // A window manager tells the frame's size only once the window is on the screen.
  const int frameWidth = frameGeometry().width() - width();
  const int frameHeight = FramePixels();
  // Also ends the recursion: the resize below leads to resizeEvent and back here, where the sizes
  // stored just after this check are found unchanged.
  if (frameWidth == frameWidth_ && frameHeight == frameHeight_) return;
  frameWidth_ = frameWidth;
  frameHeight_ = frameHeight;
  // The frame is taken off the inside so that the outer size stays as it was: 600 pixels wanted
  // with a frame of 30 leave 570.
  const QSize inside(UnitsToPixels(PaneLayout::kWindowWidth) - frameWidth_,
                     UnitsToPixels(heightUnits_) - frameHeight_);
  // One request to the window manager: the limits are loosened, the size set, then the limits
  // tightened around it.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // Set before the resize, so that a resizeEvent it causes is already counted as part of the
  // settling.
  settling_ = kSettlingAnswers;
  resize(inside);
  setFixedWidth(inside.width());
  // The minimum is meant for the outer height, so the frame is taken off here as well.
  setMinimumHeight(UnitsToPixels(PaneLayout::kMinimumHeight) - frameHeight_);
}

}  // namespace quorva
