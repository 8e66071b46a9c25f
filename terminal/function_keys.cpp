#include "terminal/function_keys.h"

QByteArray functionKeyBytes(const QByteArray& name) {
    for (std::size_t row = 0; row < FkeyTable.size(); ++row) {
        if (name != QByteArrayView(FkeyTable[row].name))
            continue;
        if (static_cast<int>(row) < FkeyEscRows)
            return QByteArray("\033") + FkeyTable[row].stored;
        return QByteArray(FkeyTable[row].stored);
    }
    return QByteArray();
}
