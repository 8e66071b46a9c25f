#include "common/ui/dialog_widgets.h"

namespace dialogwidgets {

void nameAndPlace(QWidget* widget, const char* objectName, const QRect& place) {
    widget->setObjectName(QString::fromLatin1(objectName));
    if (place.isValid())
        widget->setGeometry(place);
}

} // namespace dialogwidgets
