/*
 * Builds a fixed-size white about window whose child widgets are placed at fixed coordinates,
 * fills its version line and disclaimer, and centres it on the screen only the first time it is
 * shown. The picture is made to the size of its label, and the version label sits inside an etched
 * frame.
 */
#include "infowindow.h"

#include "artwork.h"
#include "programinfo.h"
#include "windowlayout.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace orv {

namespace {
// The requested families come before the application font's own, so a missing family falls back to
// them; the point size always replaces the application's.
QFont Font(QStringList families, double points) {
    QFont f = QApplication::font();
    families.append(f.families());
    f.setFamilies(families);
    f.setPointSizeF(points);
    return f;
}
} // namespace

QString VersionLine() {
    return QStringLiteral("Version ") + QLatin1String(VersionNumber) + QStringLiteral("    (") +
           QLatin1String(ReleaseDate) + u')';
}

InfoWindow::InfoWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Info"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Info"));
    setFixedSize(Px(9150), Px(5340));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setFont(Font({}, 8.25));

    titleLabel_ =
        Place(new QLabel(QString::fromLatin1(ProgramTitle), this), "Label1", 120, 120, 4335, 375);
    titleLabel_->setFont(Font({}, 13.5));

    pictureLabel_ = Place(new QLabel(this), "Image1", 4560, 120, 4500, 3525);
    QPixmap picture;
    // The picture is made for the label's size, so the label must be placed before this.
    picture.loadFromData(InfoPictureJpeg(pictureLabel_->size()), "JPEG");
    pictureLabel_->setPixmap(picture);

    // A plain etched box: its line lies on the frame's own top and left edge,
    // and the window's white shows through inside.
    versionFrame_ = Place(new QFrame(this), "Frame1", 120, 1440, 3495, 615);
    versionFrame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    versionFrame_->setLineWidth(1);
    // The label is a child of the frame, so its position is relative to the frame, not the window.
    versionLabel_ = Place(new QLabel(versionFrame_), "Label2", 120, 240, 3135, 255);
    versionLabel_->setAlignment(Qt::AlignCenter);

    disclaimerLabel_ = Place(new QLabel(this), "Label11", 120, 3840, 8895, 1335);
    disclaimerLabel_->setWordWrap(true);
    disclaimerLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    disclaimerLabel_->setFont(Font({QStringLiteral("Arial")}, 8.25));
    QPalette grey = disclaimerLabel_->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    disclaimerLabel_->setPalette(grey);

    // Runs after every label exists, since it writes into them.
    FillTexts();
}

void InfoWindow::FillTexts() {
    versionLabel_->setText(VersionLine());
    disclaimerLabel_->setText(QStringLiteral(
        "This program is free software: you can redistribute it and/or modify it under the "
        "terms of the GNU General Public License as published by the Free Software Foundation, "
        "either version 3 of the License, or (at your option) any later version. It is "
        "distributed in the hope that it will be useful, but without any warranty; without "
        "even the implied warranty of merchantability or fitness for a particular purpose. "
        "The decoded telemetry may be incomplete or wrong: check it before you rely on it."));
}

// Showing comes first so the window has its geometry to centre; centred_ keeps later calls from
// moving a window the user has placed, while raise and activate bring it to the front every time.
void InfoWindow::ShowCentred() {
    show();
    if (!centred_) {
        centred_ = true;
        CentreOnScreen(*this);
    }
    raise();
    activateWindow();
}

} // namespace orv
