/*
 * Takes a delivery from a file into a table: the path is chosen in a dialog, then the check runs
 * inside Table::moveRecords, which is given the movements the check returns. An exception from the
 * check leaves through moveRecords to the caller.
 */
#include "deliveryfile.h"

#include <dataset/regionalsettings.h>
#include <dataset/table.h>
#include <goodsreceive.h>

#include <QFileDialog>
#include <QProgressDialog>

#include <stdexcept>

namespace {

// Shown only when the check takes longer than this.
constexpr int kProgressDelayMs = 400;

QString chosenFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Приход из файла"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("Таблицы и CSV (*.csv *.xlsx *.ods)"), QStringLiteral("Все файлы (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // An empty path stands for a cancelled choice, and the caller then books nothing.
        return {};
    }
    return dialog.selectedFiles().front();
}

}  // namespace

// A pending edit is saved first, so that the file is checked against the table as stored.
void receiveDeliveryFile(dataset::Table& table, QWidget* parent)
{
    table.checkBrowseMode();
    const QString path = chosenFile(parent);
    if (!path.isEmpty()) {
        receiveDeliveryFrom(path, table, parent);
    }
}

void receiveDeliveryFrom(const QString& path, dataset::Table& table, QWidget* parent)
{
    // The null button text leaves the dialog without a cancel button.
    QProgressDialog progress(QStringLiteral("Проверка файла…"), QString(), 0, 100, parent);
    progress.setWindowTitle(QStringLiteral("Приход из файла"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressDelayMs);
    // Otherwise the dialog would hide itself at 100; so it stays until this function ends.
    progress.setAutoClose(false);
    const ProgressReport report = [&progress](const std::string&, int percent) { progress.setValue(percent); };
    const std::string file = path.toStdString();
    table.moveRecords([&](engine::StoredTable& stored) {
        try {
            return checkDelivery(file, stored, {}, dataset::RegionalSettings::system(), report).movements;
        } catch (const GoodsFileError& error) {
            // Only file errors gain the path in front; others pass unchanged.
            throw GoodsFileError(file + ": " + error.what());
        }
    });
}
