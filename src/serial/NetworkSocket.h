#pragma once

#include <QtGlobal>

namespace quorva::network_socket {

// What the network driver asks of the system's socket directly, past QTcpSocket: one file of these
// per platform (NetworkSocketPosix.cpp, NetworkSocketWindows.cpp), chosen by the build. Each takes
// the socket's descriptor and returns at once.

// Bytes not yet sent or not yet acknowledged by the server; 0 where the system does not tell.
int OutputQueue(qintptr socket);

// Bytes not yet sent: what is on its way to the server is not counted. OutputQueue() where the
// system tells only that; 0 where it tells neither.
int Unsent(qintptr socket);

// Bytes received and not yet read from the system.
int InputWaiting(qintptr socket);

// Tells the server we are done while still reading what it sends, so that its close can be seen.
void HalfClose(qintptr socket);

// A server that vanishes without closing (its cable pulled, its power off) is noticed within about
// ten seconds, idle or sending, rather than after TCP's own quarter of an hour, where the system
// lets a socket say so.
void Tune(qintptr socket);

// Hands bytes to the system's socket at once, without waiting: how many it took (0 when its buffer
// is full, and always 0 where QTcpSocket's own write is to be used), or -1 when it refused them,
// which QTcpSocket's own write then reports.
qint64 Send(qintptr socket, const char* data, qint64 size);

}  // namespace quorva::network_socket
