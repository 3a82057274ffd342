/*
 * Wraps the file dialog's file-system model in an identity proxy that rewrites the display text of
 * the size, kind and modified columns from each entry's QFileInfo. Every other column, role and
 * model passes through unchanged.
 */
#include "ui/ChineseFileDialog.h"

#include "ui/ChineseDesktop.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace kv {

namespace {

enum Column { Size = 1, Kind = 2, Modified = 3 };

class ChineseFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QFileInfo file = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case Size:
            // Folders show no size. A file of 1536 bytes shows 1.5 KB, with one decimal and
            // base-1024 units.
            return file.isDir() ? QString() : chineseLocale().formattedDataSize(file.size(), 1,
                                                                                QLocale::DataSizeTraditionalFormat);
        case Kind:
            return kindOf(file);
        case Modified:
            return chineseLocale().toString(file.lastModified(), QStringLiteral("yyyy-MM-dd HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // Gives the word for folder, the word for file when there is no suffix, or the suffix followed
    // by that word.
    static QString kindOf(const QFileInfo& file)
    {
        if (file.isDir())
            return QStringLiteral("文件夹");
        if (file.suffix().isEmpty())
            return QStringLiteral("文件");
        return QStringLiteral("%1 文件").arg(file.suffix());
    }
};

} // namespace

void useChineseFileColumns(QFileDialog& dialog)
{
    // The proxy is parented to the dialog, so it lives exactly as long as the dialog.
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
}

} // namespace kv
