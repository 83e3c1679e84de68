#pragma once

// The precompiled header of the ribbon component: the Qt classes most of its files use.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <string_view>
#include <vector>
