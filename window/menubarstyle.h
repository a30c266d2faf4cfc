#pragma once

#include <QProxyStyle>

// The application's style, with the menu bar's extension arrow drawn here:
// the style's own would be read from an image file, and finding a reader
// for it loads every image-format plugin at start-up, for an arrow that a
// window of fixed size never shows.
class MenuBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override;

    // Makes it the application's style, once.
    static void install();
};
