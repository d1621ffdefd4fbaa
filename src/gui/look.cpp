// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/look.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QLabel>
#include <QLayout>
#include <QStyle>

namespace salvora::gui {
namespace {

struct FontSpec {
    const char* face;
    int pixelHeight;
    int weight; // 100..900
    bool underline;
};

// Heights are the character heights in pixels the windows were laid out for.
constexpr FontSpec kFonts[] = {
    {"Verdana", 13, 700, false}, {"Verdana", 13, 700, true},   {"Verdana", 13, 400, true},
    {"Verdana", 13, 500, false}, {"Consolas", 16, 700, false}, {"Arial", 16, 700, false},
    {"Arial", 14, 700, false},   {"Consolas", 22, 700, false}, {"Arial", 16, 700, false},
    {"Calibri", 36, 500, false},
};

} // namespace

// Creates the label as a child of parent, so parent's widget tree owns and deletes it. Word wrap
// lets fitToWidth size the window by wrapped height. Bold uses the BoldLabel entry of the font
// table.
QLabel* paragraph(const QString& text, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (bold)
        label->setFont(productFont(ProductFont::BoldLabel));
    return label;
}

// The dialog must already have a layout. The width is fixed first, then the minimum height is the
// layout's full height at exactly that width, so every wrapped label counts with all its wrapped
// lines.
void fitToWidth(QDialog* dialog, int width) {
    dialog->setFixedWidth(width);
    dialog->setMinimumHeight(dialog->layout()->totalHeightForWidth(width));
}

QFont productFont(ProductFont which) {
    // ProductFont numbers start at 1 and the table at 0, so BoldLabel (1) reads kFonts[0], Verdana
    // 13 px weight 700, and Banner (10) reads the last entry, Calibri 36 px.
    const FontSpec& spec = kFonts[static_cast<int>(which) - 1];
    QFont font(spec.face);
    font.setPixelSize(spec.pixelHeight);
    // The table's weight is passed straight through as QFont::Weight, so it must be on that enum's
    // scale.
    font.setWeight(static_cast<QFont::Weight>(spec.weight));
    font.setUnderline(spec.underline);
    return font;
}

void prepareIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    // The contains check keeps repeated calls from adding the path twice.
    if (!paths.contains("/usr/share/icons"))
        paths << "/usr/share/icons";
    QIcon::setThemeSearchPaths(paths);
    // Only an empty or "hicolor" theme is replaced, so a theme the desktop chose stays. Adwaita is
    // taken only when its directory exists.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
        QIcon::setThemeName(QDir("/usr/share/icons/Adwaita").exists() ? "Adwaita" : "hicolor");
}

void applyLook(QApplication& app) {
    // Faces the windows name, and what stands in for them where they are not installed.
    QFont::insertSubstitutions("Verdana", {"DejaVu Sans", "Liberation Sans", "Noto Sans"});
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "DejaVu Sans", "Noto Sans"});
    QFont::insertSubstitutions("Calibri", {"Carlito", "DejaVu Sans", "Noto Sans"});
    QFont::insertSubstitutions("Consolas", {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"});
    QFont base("DejaVu Sans");
    base.setPixelSize(13);
    app.setFont(base);
    // The icon theme is set up before any window asks QIcon::fromTheme for the drive tree's and
    // buttons' pictures.
    prepareIconTheme();
    app.setStyle("Fusion");
    app.setStyleSheet(
        "QDialog { background: white; }"
        "QPushButton { padding: 5px 14px; border: 1px solid #b8c4d2; border-radius: 4px; background: "
        "#f5f8fb; }"
        "QPushButton:hover { background: #e6eef7; border-color: #7aa1cc; }"
        "QPushButton:default { border-color: #2f6db5; }"
        "QPushButton:disabled { color: #a0a0a0; }"
        "QTreeView, QTreeWidget, QListView { border: 1px solid #ccd6e0; }"
        "QHeaderView::section { background: #eef3f8; border: none; border-right: 1px solid #d5dde6;"
        " padding: 4px; }");
}

QIcon driveTreeIcon(int imageIndex) {
    QFileIconProvider provider;
    // Each case tries theme names first and falls back to the platform's generic icon. Index 2
    // tries two theme names before that fallback. Every index other than 0, 1 and 2, negative ones
    // included, gets the removable-media picture.
    switch (imageIndex) {
    case 0:
        return QIcon::fromTheme("computer", provider.icon(QFileIconProvider::Computer));
    case 1:
        return QIcon::fromTheme("drive-multidisk", provider.icon(QFileIconProvider::Drive));
    case 2:
        return QIcon::fromTheme("media-flash",
                                QIcon::fromTheme("drive-harddisk", provider.icon(QFileIconProvider::Drive)));
    default:
        return QIcon::fromTheme("drive-removable-media", provider.icon(QFileIconProvider::Drive));
    }
}

} // namespace salvora::gui
