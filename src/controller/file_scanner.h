#pragma once

#include <QObject>

namespace nuvato {

class FileScanner : public QObject {
    Q_OBJECT
public:
    explicit FileScanner(QObject* parent = nullptr);
};

} // namespace nuvato
