#include "print_progress.h"

namespace mavo_winp {

PrintProgress::PrintProgress(QWidget* parent, int pages) : QProgressDialog(parent) {
    setObjectName(QStringLiteral("printProgress"));
    setWindowTitle(QStringLiteral("印刷中"));
    setCancelButtonText(QStringLiteral("キャンセル"));
    // Application-modal: no other print job may start while this one runs.
    setWindowModality(Qt::ApplicationModal);
    setMinimumDuration(500);
    setAutoReset(false);
    setAutoClose(false);
    setRange(0, pages);
}

void PrintProgress::show_page(int page) {
    setLabelText(QStringLiteral("%1 ページ目を印刷しています").arg(page));
    // The window appears once the job has run half a second and more remains; from
    // then on every call lets it paint and answer its button.
    setValue(page - 1);
}

}  // namespace mavo_winp
