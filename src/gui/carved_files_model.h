// SPDX-License-Identifier: GPL-3.0-or-later
// The files a carving scan has saved, as a list model: each row's name, the path it was saved to (the tool
// tip, and PathRole for opening it), and what it is drawn with, kept as each list needs it (a thumbnail, a
// type's icon number) and turned into a picture by decoration().
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <utility>
#include <vector>

namespace salvora::gui {

template <typename Look> class CarvedFilesModel : public QAbstractListModel {
public:
    static constexpr int PathRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_items.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Item& item = m_items[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return item.name;
        case Qt::DecorationRole:
            return decoration(item.look);
        case Qt::ToolTipRole:
        case PathRole:
            return item.path;
        default:
            return {};
        }
    }

    void clear() {
        beginResetModel();
        m_items.clear();
        endResetModel();
    }

protected:
    virtual QVariant decoration(const Look& look) const = 0;

    void appendRow(const QString& name, const QString& path, Look look) {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        m_items.push_back({name, path, std::move(look)});
        endInsertRows();
    }

    void setLook(int row, Look look, int role) {
        if (row < 0 || row >= rowCount())
            return;
        m_items[static_cast<std::size_t>(row)].look = std::move(look);
        emit dataChanged(index(row), index(row), {role});
    }

private:
    struct Item {
        QString name;
        QString path;
        Look look;
    };
    std::vector<Item> m_items;
};

} // namespace salvora::gui
