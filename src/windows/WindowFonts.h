#pragma once

#include <QFont>

// Fonts of the secondary windows, sized in device-independent pixels like the rest of their geometry.
QFont windowSystemFont(int pixelSize, QFont::Weight weight);
QFont windowMonospacedFont(int pixelSize, QFont::Weight weight);
