// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/worker.h"

#include <QCoreApplication>
#include <QThread>

namespace salvora::gui {

Worker::Worker(QObject* parent) : QObject(parent) {}

Worker::~Worker() {
    join();
}

bool Worker::start(std::function<void()> work, std::function<void()> done) {
    // m_thread is cleared only by the finished handler or by join, so work cannot overlap.
    if (m_thread)
        return false;
    m_done = std::move(done);
    m_thread = QThread::create(std::move(work));
    // The handler runs on this object's thread. It clears m_thread before calling done, so done
    // may start new work, and exchange leaves m_done empty.
    connect(m_thread, &QThread::finished, this, [this] {
        QThread* finished = m_thread;
        m_thread = nullptr;
        finished->deleteLater();
        if (auto done = std::exchange(m_done, {}))
            done();
    });
    m_thread->start();
    return true;
}

void Worker::join() {
    if (!m_thread)
        return;
    // Disconnected first, so that processEvents below cannot run the finished handler, which would
    // delete the thread or call done.
    disconnect(m_thread, nullptr, this, nullptr);
    m_done = {};
    // A question of the work waits on the user-interface thread: keep the events turning.
    while (!m_thread->wait(20))
        QCoreApplication::processEvents();
    delete m_thread;
    m_thread = nullptr;
}

} // namespace salvora::gui
