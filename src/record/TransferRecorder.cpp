/*
 * Keeps transfers in a log and received programs in an archive, both under the same data folder.
 * Record and KeepReceived do nothing where no record is kept, and pass failures to Report instead
 * of throwing. The first program kept on a day also sweeps old ones from the archive.
 */
#include "record/TransferRecorder.h"

#include <QDir>

#include "common/Clock.h"
#include "common/Logging.h"

namespace quorva {

// The folder is read from services_, as the parameter has been moved from; services_ must
// therefore be declared before log_ and archive_.
TransferRecorder::TransferRecorder(Services services)
    : services_(std::move(services)), log_(services_.dataFolder), archive_(services_.dataFolder) {}

void TransferRecorder::Record(const TransferEntry& entry) {
  if (!IsKept()) return;
  if (auto problem = log_.Append(entry)) {
    Report(QStringLiteral("The transfer log \"%1\" could not be written")
               .arg(QDir::toNativeSeparators(log_.Path())),
           *problem);
    return;
  }
  if (recorded_) recorded_();
}

ReceiveArchive::Written TransferRecorder::KeepReceived(const QString& machineName,
                                                       const QDateTime& start,
                                                       const QByteArray& bytes,
                                                       const QString& previous) {
  // The caller gets its previous value back with the reason; this case is not reported to the
  // user.
  if (!IsKept()) return {previous, QStringLiteral("no record is kept")};
  ReceiveArchive::Written written = archive_.Write(machineName, start, bytes, previous);
  if (written.failure) {
    Report(QStringLiteral("A received program could not be kept in \"%1\"")
               .arg(QDir::toNativeSeparators(archive_.Folder())),
           *written.failure);
    return written;
  }
  // In a program left running overnight, the first one received after midnight starts the next
  // sweep.
  if (!sweptOn_ || *sweptOn_ != TheClock().CurrentDateTime().date()) SweepArchive();
  return written;
}

void TransferRecorder::SweepArchive() {
  if (!IsKept()) return;
  const QDate today = TheClock().CurrentDateTime().date();
  sweptOn_ = today;
  const int removed = archive_.Sweep(services_.keepDays, today);
  if (removed > 0) {
    qCInfo(lcTransfer) << "record: removed" << removed << "archived programs older than"
                       << services_.keepDays << "days";
  }
}

void TransferRecorder::Report(const QString& what, const QString& problem) {
  qCWarning(lcTransfer).noquote() << "record:" << what << ":" << problem;
  // Each problem reaches the application log above, but the user sees only the first.
  if (reported_) return;
  reported_ = true;
  if (services_.report) {
    services_.report(QStringLiteral("%1: %2.\r\n\r\nTransfers go on as before, but they are not "
                                    "recorded while this lasts. This is told once until Quorva "
                                    "is started again.")
                         .arg(what, problem));
  }
}

}  // namespace quorva
