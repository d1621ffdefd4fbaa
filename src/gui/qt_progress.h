// SPDX-License-Identifier: GPL-3.0-or-later
// The progress seam for a worker thread: every call becomes a signal, which the progress panel receives
// through queued connections, so widgets are only touched on the user-interface thread.
#pragma once

#include <QObject>
#include <QString>

#include "base/seams.h"

namespace salvora::gui {

class QtProgress : public QObject, public ProgressSink {
    Q_OBJECT
public:
    explicit QtProgress(QObject* parent = nullptr) : QObject(parent) {}

    void setRange(std::uint64_t first, std::uint64_t last) override { emit rangeChanged(first, last); }
    void setPosition(std::uint64_t position) override { emit positionChanged(position); }
    void setStatus(const std::string& text) override { emit statusChanged(QString::fromStdString(text)); }
    void setTotalText(const std::string& text) override {
        emit totalTextChanged(QString::fromStdString(text));
    }

signals:
    void rangeChanged(quint64 first, quint64 last);
    void positionChanged(quint64 position);
    void statusChanged(const QString& text);
    void totalTextChanged(const QString& text);
};

} // namespace salvora::gui
