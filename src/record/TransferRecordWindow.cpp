#include "record/TransferRecordWindow.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <set>

namespace quorva {

namespace {

enum Column { kStart, kEnd, kMachine, kDirection, kFile, kBytes, kLines, kPort, kResult, kReason };
constexpr std::array<const char*, 10> kColumnTitles{
    "Start", "End", "Machine", "Direction", "File", "Bytes", "Lines", "Port", "Result", "Reason"};

QString TimeText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString Number(qint64 value) {
  return QLocale().toString(value);
}

}  // namespace

// The transfers shown, newest first.
class TransferTableModel : public QAbstractTableModel {
 public:
  void Show(std::vector<TransferEntry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
  }
  const std::vector<TransferEntry>& Entries() const { return entries_; }

  int rowCount(const QModelIndex& parent) const override {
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
    if (role == Qt::ToolTipRole && index.column() == kFile) return QDir::toNativeSeparators(e.file);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case kStart:
        return TimeText(e.start);
      case kEnd:
        return TimeText(e.end);
      case kMachine:
        return QStringLiteral("%1 %2").arg(e.machineNumber).arg(e.machineName);
      case kDirection:
        return DirectionText(e.direction);
      case kFile:
        // The name says which program; the tool tip has the whole path.
        return e.file == u"buffer" ? e.file : QFileInfo(e.file).fileName();
      case kBytes:
        return Number(e.bytes);
      case kLines:
        return Number(e.lines);
      case kPort:
        return e.port;
      case kResult:
        return ResultText(e.result);
      case kReason:
        return e.reason;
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
  results_ = new QComboBox(this);
  results_->setObjectName(QStringLiteral("cboRecordResult"));
  results_->addItem(QStringLiteral("All results"));
  for (const TransferResult result : AllResults()) results_->addItem(ResultText(result));

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("tblRecord"));
  table_->setModel(model_.get());
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setWordWrap(false);

  open_ = new QPushButton(QStringLiteral("Open in Editor"), this);
  open_->setObjectName(QStringLiteral("cmdRecordOpen"));
  open_->setToolTip(
      QStringLiteral("Open the received program in the editor, to save or enqueue it"));
  open_->setAutoDefault(false);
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
  buttons->addWidget(open_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  connect(machines_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilters(); });
  connect(results_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilters(); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateOpenButton(); });
  connect(table_, &QTableView::doubleClicked, this, [this] { OpenSelected(); });
  connect(open_, &QPushButton::clicked, this, [this] { OpenSelected(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  Reload();
}

TransferRecordWindow::~TransferRecordWindow() = default;

const std::vector<TransferEntry>& TransferRecordWindow::Shown() const {
  return model_->Entries();
}

void TransferRecordWindow::Reload() {
  readProblem_.clear();
  const std::optional<ParsedLog> log = services_.recorder.Log().Read(readProblem_);
  all_ = log ? log->entries : std::vector<TransferEntry>();
  unreadable_ = log ? log->unreadable : 0;
  FillMachineFilter();
  ApplyFilters();
}

void TransferRecordWindow::FillMachineFilter() {
  const QString chosen = machines_->currentIndex() > 0 ? machines_->currentText() : QString();
  std::set<QString> names;
  for (const TransferEntry& entry : all_) names.insert(entry.machineName);
  const QSignalBlocker quiet(machines_);
  machines_->clear();
  machines_->addItem(QStringLiteral("All machines"));
  for (const QString& name : names) machines_->addItem(name);
  const int again = chosen.isEmpty() ? 0 : machines_->findText(chosen, Qt::MatchExactly);
  machines_->setCurrentIndex(std::max(again, 0));
}

void TransferRecordWindow::ApplyFilters() {
  const bool anyMachine = machines_->currentIndex() <= 0;
  const QString machine = machines_->currentText();
  const std::optional<TransferResult> result =
      results_->currentIndex() <= 0 ? std::nullopt : ResultOfText(results_->currentText());
  std::vector<TransferEntry> shown;
  for (auto it = all_.rbegin(); it != all_.rend(); ++it) {
    if (!anyMachine && it->machineName != machine) continue;
    if (result && it->result != *result) continue;
    shown.push_back(*it);
  }
  const auto count = static_cast<qint64>(shown.size());
  model_->Show(std::move(shown));
  table_->resizeColumnsToContents();

  QString status;
  if (!services_.recorder.IsKept()) {
    status = QStringLiteral("No transfer record is kept: there is no per-user data folder.");
  } else if (!readProblem_.isEmpty()) {
    status = QStringLiteral("The transfer log \"%1\" cannot be read: %2")
                 .arg(QDir::toNativeSeparators(services_.recorder.Log().Path()), readProblem_);
  } else {
    status = QStringLiteral("%1 of %2 transfers. Log: %3   Received programs: %4")
                 .arg(Number(count), Number(static_cast<qint64>(all_.size())),
                      QDir::toNativeSeparators(services_.recorder.Log().Path()),
                      QDir::toNativeSeparators(services_.recorder.Archive().Folder()));
    if (unreadable_ > 0) {
      status += QStringLiteral("   (%1 records could not be read)").arg(unreadable_);
    }
  }
  status_->setText(status);
  UpdateOpenButton();
}

QString TransferRecordWindow::SelectedProgram() const {
  const QModelIndexList rows = table_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return {};
  const TransferEntry& entry = Shown().at(static_cast<std::size_t>(rows.front().row()));
  if (entry.direction != TransferDirection::kReceive || entry.file.isEmpty()) return {};
  return QFileInfo(entry.file).isFile() ? entry.file : QString();
}

void TransferRecordWindow::UpdateOpenButton() {
  const QString refusal = services_.openRefusal ? services_.openRefusal() : QString();
  open_->setEnabled(refusal.isEmpty() && !SelectedProgram().isEmpty());
  open_->setToolTip(refusal.isEmpty()
                        ? QStringLiteral("Open the received program in the editor, to save or "
                                         "enqueue it")
                        : refusal);
}

void TransferRecordWindow::OpenSelected() {
  const QString program = SelectedProgram();
  if (program.isEmpty()) return;
  if (services_.openRefusal && !services_.openRefusal().isEmpty()) {
    UpdateOpenButton();
    return;
  }
  if (services_.openProgram) services_.openProgram(program);
}

}  // namespace quorva
