#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "record/ReceiveArchive.h"
#include "record/TransferEntry.h"
#include "record/TransferLog.h"

namespace quorva {

// The record of every transfer and every received program, in the per-user data folder. It is
// written after the fact, never on the sending path, and a failure never ends a transfer: the
// first one of a run is reported to the operator, the later ones only to the line log.
class TransferRecorder {
 public:
  struct Services {
    // The per-user data folder; empty keeps no record.
    QString dataFolder;
    // Tells the operator, without waiting, that the record cannot be written.
    std::function<void(const QString& problem)> report;
    // Days an archived program is kept.
    int keepDays = ReceiveArchive::kDefaultKeepDays;
  };

  explicit TransferRecorder(Services services);

  bool IsKept() const { return !services_.dataFolder.isEmpty(); }
  QString DataFolder() const { return services_.dataFolder; }
  const TransferLog& Log() const { return log_; }
  const ReceiveArchive& Archive() const { return archive_; }

  // Appends the entry to the log.
  void Record(const TransferEntry& entry);

  // Keeps what a receive brought (see ReceiveArchive::Write); the path it is kept at, or the
  // reason it could not be.
  ReceiveArchive::Written KeepReceived(const QString& machineName, const QDateTime& start,
                                       const QByteArray& bytes, const QString& previous);

  // Removes archived programs older than the days to keep. Runs at start-up and then at most
  // once a day, after a program has been archived.
  void SweepArchive();

  // Runs after every entry recorded (the record window follows the log).
  void SetRecorded(std::function<void()> recorded) { recorded_ = std::move(recorded); }

 private:
  void Report(const QString& what, const QString& problem);

  Services services_;
  TransferLog log_;
  ReceiveArchive archive_;
  bool reported_ = false;
  std::optional<QDate> sweptOn_;
  std::function<void()> recorded_;
};

}  // namespace quorva
