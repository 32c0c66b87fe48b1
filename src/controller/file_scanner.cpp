#include "controller/file_scanner.h"

namespace nuvato {

FileScanner::FileScanner(QObject* parent) : QObject(parent) {}

} // namespace nuvato
