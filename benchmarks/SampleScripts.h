#pragma once

#include "model/Script.h"

// A 50-line take as the recognition service returns it: one segment per line, 10 to 20 words each,
// about 146 KB in its file form. number varies the words and the update time.
Script sampleScript(int number);
