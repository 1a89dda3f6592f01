/*
 * Shows the transfer log as a table that can be filtered, and opens received programs from it.
 * Reload and ShowOlder read pages of the log into all_; both then refill the machine filter and
 * run ApplyFilters, which gives the matching entries to the table model and brings widths, status
 * and buttons up to date. A change of a filter runs ApplyFilters alone, without reading the log.
 * Opening goes from the selected row through SelectedProgram to the openProgram callback, unless
 * openRefusal gives a reason against it.
 */
#include "record/TransferRecordWindow.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <set>

#include "record/VisibleText.h"

namespace quorva {

namespace {

// The values index kColumnTitles, so both must keep the same order. kReason has to stay last: the
// loops that run up to it take it for the end of the other columns.
enum Column { kStart, kEnd, kMachine, kDirection, kFile, kBytes, kLines, kPort, kResult, kReason };
constexpr std::array<const char*, 10> kColumnTitles{
    "Start", "End", "Machine", "Direction", "File", "Bytes", "Lines", "Port", "Result", "Reason"};

// The most of a machine's name that the machine filter shows.
constexpr qsizetype kMaxFilterText = 60;

QString TimeText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Number(qint64 value) {
  return QLocale().toString(value);
}

// A tool tip with the whole of a text that its cell may cut: rich text, so that a long one wraps.
QString WrappedTip(const QString& text) {
  if (text.isEmpty()) return {};
  // The pair comes first in the pattern, so that a CR LF makes one line break and not two.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  // Escaped because the tip is rich text: a "<" in a logged reason would otherwise start a tag.
  for (QString& line : lines) line = VisibleText(line).toHtmlEscaped();
  return QStringLiteral("<p>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

QString MachineText(const TransferEntry& e) {
  return QStringLiteral("%1 %2").arg(e.machineNumber).arg(e.machineName);
}

}  // namespace

// The transfers shown, newest first.
class TransferTableModel : public QAbstractTableModel {
 public:
  // The reset makes the view drop its selection along with the old rows, so a row number taken
  // before this call no longer fits Entries().
  void Show(std::vector<TransferEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
  }
  const std::vector<TransferEntry>& Entries() const { return entries_; }

  int rowCount(const QModelIndex& parent) const override {
    // The table is flat: a valid parent is a cell, and cells have no rows below them.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(kColumnTitles.size());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromLatin1(kColumnTitles.at(static_cast<std::size_t>(section)));
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const TransferEntry& e = entries_.at(static_cast<std::size_t>(index.row()));
    if (role == Qt::TextAlignmentRole) {
      const bool number = index.column() == kBytes || index.column() == kLines;
      return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role == Qt::ToolTipRole) return ToolTip(e, index.column());
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case kStart:
        return TimeText(e.start);
      case kEnd:
        return TimeText(e.end);
      case kMachine:
        return OneLineText(MachineText(e));
      case kDirection:
        return DirectionText(e.direction);
      case kFile:
        // The name says which program; the tool tip has the whole path.
        return OneLineText(e.file == u"buffer" ? e.file : QFileInfo(e.file).fileName());
      case kBytes:
        return Number(e.bytes);
      case kLines:
        return Number(e.lines);
      case kPort:
        return OneLineText(e.port);
      case kResult:
        return ResultText(e.result);
      case kReason:
        return OneLineText(e.reason);
      default:
        return {};
    }
  }

  // The whole text of a cell that its column may cut.
  static QVariant ToolTip(const TransferEntry& e, int column) {
    switch (column) {
      case kMachine:
        return WrappedTip(MachineText(e));
      case kFile:
        return VisibleText(QDir::toNativeSeparators(e.file));
      case kPort:
        return WrappedTip(e.port);
      case kReason:
        return WrappedTip(e.reason);
      default:
        return {};
    }
  }

 private:
  std::vector<TransferEntry> entries_;
};

TransferRecordWindow::TransferRecordWindow(Services services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      model_(std::make_unique<TransferTableModel>()) {
  setObjectName(QStringLiteral("frmRecord"));
  setWindowTitle(QStringLiteral("Transfer Record"));
  resize(1100, 480);

  machines_ = new QComboBox(this);
  machines_->setObjectName(QStringLiteral("cboRecordMachine"));
  // A long machine name makes the list wide, not the window.
  machines_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  machines_->setMinimumContentsLength(16);
  results_ = new QComboBox(this);
  results_->setObjectName(QStringLiteral("cboRecordResult"));
  // ApplyFilters takes index 0 for no filter, so this item must stay first. The items after it
  // carry only their text, which ResultOfText turns back into a result.
  results_->addItem(QStringLiteral("All results"));
  for (const TransferResult result : AllResults()) results_->addItem(ResultText(result));

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("tblRecord"));
  table_->setModel(model_.get());
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Not stretched by the header: a stretched last section is as wide as the room left, however
  // long its texts, and cut them even with the table scrolled to its end.
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setWordWrap(false);
  // The filter sits on the viewport because its width is the room the columns share; the table's
  // own width includes the frame and the scroll bar.
  table_->viewport()->installEventFilter(this);

  open_ = new QPushButton(QStringLiteral("Open in Editor"), this);
  open_->setObjectName(QStringLiteral("cmdRecordOpen"));
  open_->setToolTip(
      QStringLiteral("Open the received program in the editor, to save or enqueue it"));
  // Buttons in a dialog are auto-default unless told otherwise, and Enter in the table or a filter
  // could then press one of them.
  open_->setAutoDefault(false);
  older_ = new QPushButton(QStringLiteral("Older Transfers"), this);
  older_->setObjectName(QStringLiteral("cmdRecordOlder"));
  older_->setToolTip(
      QStringLiteral("Show the %1 transfers before the oldest shown").arg(Number(kPageSize)));
  older_->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setAutoDefault(false);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("lblRecordStatus"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* filters = new QHBoxLayout;
  filters->addWidget(new QLabel(QStringLiteral("Machine:"), this));
  filters->addWidget(machines_, 1);
  filters->addSpacing(12);
  filters->addWidget(new QLabel(QStringLiteral("Result:"), this));
  filters->addWidget(results_, 1);
  filters->addStretch(2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(older_);
  buttons->addWidget(open_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  // Connected after the result items were added, so that adding them does not run ApplyFilters on
  // a window half built.
  connect(machines_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilters(); });
  connect(results_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilters(); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateOpenButton(); });
  connect(table_, &QTableView::doubleClicked, this, [this] { OpenSelected(); });
  connect(open_, &QPushButton::clicked, this, [this] { OpenSelected(); });
  connect(older_, &QPushButton::clicked, this, [this] { ShowOlder(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last, as it fills the machine filter, the table, the status and the buttons made above.
  Reload();
}

// Defined here, where TransferTableModel is complete: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
TransferRecordWindow::~TransferRecordWindow() = default;

const std::vector<TransferEntry>& TransferRecordWindow::Shown() const {
  return model_->Entries();
}

void TransferRecordWindow::Reload() {
  // A read problem blocks ShowOlder until it is cleared here, so reading the log again is the way
  // out of a failed read.
  readProblem_.clear();
  // After two pages of older transfers all_ may hold 6,000 entries, and a reload then asks for
  // 6,000 again, so what the user paged back to is not cut to the first page.
  const int count = std::max<int>(kPageSize, static_cast<int>(all_.size()));
  const std::optional<LogPage> page = services_.recorder.Log().ReadNewest(count, readProblem_);
  // A failed read empties the table and sets olderEnd_ to 0; StatusText then shows the reason in
  // readProblem_.
  all_ = page ? page->entries : std::vector<TransferEntry>();
  unreadable_ = page ? page->unreadable : 0;
  olderEnd_ = page ? page->olderEnd : 0;
  FillMachineFilter();
  ApplyFilters();
}

void TransferRecordWindow::ShowOlder() {
  if (olderEnd_ <= 0 || !readProblem_.isEmpty()) return;
  const std::optional<LogPage> page =
      services_.recorder.Log().ReadNewest(kPageSize, readProblem_, olderEnd_);
  // On failure the entries loaded so far and olderEnd_ stay as they are; only readProblem_
  // changes, which turns the status into the error and disables the button.
  if (page) {
    all_.insert(all_.begin(), page->entries.begin(), page->entries.end());
    unreadable_ += page->unreadable;
    olderEnd_ = page->olderEnd;
  }
  FillMachineFilter();
  ApplyFilters();
}

void TransferRecordWindow::FillMachineFilter() {
  // Each item shows the name as the table does and holds it as the log does.
  const QVariant chosen = machines_->currentIndex() > 0 ? machines_->currentData() : QVariant();
  // The set gives each machine one item, in sorted order, however many transfers it has.
  std::set<QString> names;
  for (const TransferEntry& entry : all_) names.insert(entry.machineName);
  // Clearing and refilling change the current index, and each change would run ApplyFilters on a
  // list half filled. Both callers run it themselves afterwards.
  const QSignalBlocker quiet(machines_);
  machines_->clear();
  machines_->addItem(QStringLiteral("All machines"));
  for (const QString& name : names) {
    // The full name goes in as data, so two long names that look alike once cut still filter
    // apart.
    machines_->addItem(CutToWidth(OneLineText(name), kMaxFilterText), name);
  }
  const int again = chosen.isValid() ? machines_->findData(chosen) : 0;
  // findData gives -1 when the chosen machine has no transfer among those loaded; the filter then
  // falls back to all machines.
  machines_->setCurrentIndex(std::max(again, 0));
}

void TransferRecordWindow::ApplyFilters() {
  // Judged by the index and not by the text, because a transfer logged without a machine name
  // makes an item of its own that can be chosen.
  const bool anyMachine = machines_->currentIndex() <= 0;
  const QString machine = machines_->currentData().toString();
  const std::optional<TransferResult> result =
      results_->currentIndex() <= 0 ? std::nullopt : ResultOfText(results_->currentText());
  std::vector<TransferEntry> shown;
  // all_ is oldest first and the table newest first, hence the walk from the back.
  for (auto it = all_.rbegin(); it != all_.rend(); ++it) {
    if (!anyMachine && it->machineName != machine) continue;
    if (result && it->result != *result) continue;
    shown.push_back(*it);
  }
  // Taken before the move below, after which the size of shown can no longer be relied on.
  const auto count = static_cast<qint64>(shown.size());
  model_->Show(std::move(shown));
  table_->resizeColumnsToContents();
  // One long name or port must not push the other columns out of sight: its tool tip has it.
  for (int column = 0; column < kReason; ++column) {
    if (table_->columnWidth(column) > kMaxColumnWidth) {
      table_->setColumnWidth(column, kMaxColumnWidth);
    }
  }
  // Read while the column still has the width its texts asked for. FitReasonColumn may widen it to
  // fill the table, and a later read would take that for the need of the texts.
  reasonWidth_ = std::min(table_->columnWidth(kReason), kMaxReasonWidth);
  FitReasonColumn();
  status_->setText(StatusText(count));
  older_->setEnabled(olderEnd_ > 0 && readProblem_.isEmpty());
  // Called directly, since a model reset clears the selection without a selectionChanged signal
  // and the button would keep its old state.
  UpdateOpenButton();
}

bool TransferRecordWindow::eventFilter(QObject* watched, QEvent* event) {
  // The table's room changes with the window and with its vertical scroll bar.
  if (watched == table_->viewport() && event->type() == QEvent::Resize) FitReasonColumn();
  // The resize is passed on, not consumed, so the viewport still gets to handle it.
  return QDialog::eventFilter(watched, event);
}

void TransferRecordWindow::FitReasonColumn() {
  int others = 0;
  for (int column = 0; column < kReason; ++column) others += table_->columnWidth(column);
  // With 1,000 pixels of room and 700 taken by the others, a reason that needs 200 gets 300. One
  // that needs 500 keeps 500, and the table scrolls sideways.
  table_->setColumnWidth(kReason, std::max(reasonWidth_, table_->viewport()->width() - others));
}

QString TransferRecordWindow::StatusText(qint64 shown) const {
  const QString log = QDir::toNativeSeparators(services_.recorder.Log().Path());
  // The order of the checks matters: a missing record or a failed read also leaves all_ empty, and
  // would otherwise end in the plain "0 of 0 transfers".
  if (!services_.recorder.IsKept()) {
    return QStringLiteral("No transfer record is kept: there is no per-user data folder.");
  }
  if (!readProblem_.isEmpty()) {
    // Both texts go into one arg call, which fills the places in a single pass, so a "%2" within
    // the path is not taken for a place. The calls below do the same.
    return QStringLiteral("The transfer log \"%1\" cannot be read: %2").arg(log, readProblem_);
  }
  if (all_.empty() && unreadable_ > 0) {
    return QStringLiteral(
               "The transfer log \"%1\" cannot be read: none of its %2 records is a "
               "transfer.")
        .arg(log, Number(unreadable_));
  }
  // With 2,000 loaded, 12 of them shown and more left in the log, this reads "12 of the newest
  // 2,000 transfers."; once the beginning of the log is reached, "the newest" goes.
  const QString of = olderEnd_ > 0 ? QStringLiteral("%1 of the newest %2 transfers.")
                                   : QStringLiteral("%1 of %2 transfers.");
  QString status = of.arg(Number(shown), Number(static_cast<qint64>(all_.size()))) +
                   QStringLiteral(" Log: %1   Received programs: %2")
                       .arg(log, QDir::toNativeSeparators(services_.recorder.Archive().Folder()));
  if (unreadable_ > 0) {
    status += QStringLiteral("   (%1 records could not be read)").arg(unreadable_);
  }
  return status;
}

QString TransferRecordWindow::SelectedProgram() const {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return {};
  // A table row is directly an index into Shown(), as the view has no sorting or proxy model
  // between. Adding one would need the row mapped back first.
  const TransferEntry& entry = Shown().at(static_cast<std::size_t>(rows.front().row()));
  // For other directions the file is not a program kept by the archive, so it is not offered here.
  if ((entry.direction != TransferDirection::kReceive &&
       entry.direction != TransferDirection::kAutoReceive) ||
      entry.file.isEmpty()) {
    return {};
  }
  // The log keeps its row after the archive has swept the program, so the file is looked up on
  // disk each time.
  return QFileInfo(entry.file).isFile() ? entry.file : QString();
}

void TransferRecordWindow::UpdateOpenButton() {
  const QString refusal = services_.openRefusal ? services_.openRefusal() : QString();
  open_->setEnabled(refusal.isEmpty() && !SelectedProgram().isEmpty());
  // Set in both cases, so that the usual tip comes back once a refusal has ended.
  open_->setToolTip(refusal.isEmpty()
                        ? QStringLiteral("Open the received program in the editor, to save or "
                                         "enqueue it")
                        : refusal);
}

void TransferRecordWindow::OpenSelected() {
  const QString program = SelectedProgram();
  if (program.isEmpty()) return;
  // Asked again here because a double click does not pass through the button, and a refusal may
  // have begun since the button was last updated. The update then shows it.
  if (services_.openRefusal && !services_.openRefusal().isEmpty()) {
    UpdateOpenButton();
    return;
  }
  if (services_.openProgram) services_.openProgram(program);
}

}  // namespace quorva
