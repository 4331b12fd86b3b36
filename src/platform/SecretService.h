#pragma once

// Whether the desktop's store for application secrets is there to ask: on Linux a Secret Service on the
// session bus, running or startable by the bus. Elsewhere the system keeps one and this answers true.
bool secretServiceAvailable();
