#pragma once

#include <QString>

class QMessageBox;

// A message box in the interface language: the OK button's label and, when there are details, the technical
// text in the box's details section with its Show/Hide button labelled from the catalog (Qt's own labels
// would stay English where no Qt translation is installed).
void localizeAlert(QMessageBox& box, const QString& details = {});
