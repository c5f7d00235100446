// The layered-window toolkit on a test desktop: a picture window with its
// companion, real mouse input through xdotool.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "loader/ui/bmp_button.h"
#include "loader/ui/dui_button.h"
#include "loader/ui/resource_image.h"
#include "loader/ui/standard_dialog.h"
#include "loader/ui/translucent_dialog.h"
#include "tests/gui/gui_test.h"

namespace {

// A window behind everything that records the presses reaching it.
class PressCatcher : public QWidget {
public:
    // The fixture stretches this window over the desktop behind the picture, so any click that
    // passes through a transparent pixel lands here.
    PressCatcher() {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setStyleSheet("background: #306030;");
    }
    // Counts presses of any button. Tests compare against a value taken before their own clicks.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class Companion : public CStandardDialog {
public:
    // Companion keyed on pure green. Because the companion lies exactly on the picture, the
    // button's (1121, 234) is also relative to the picture's top-left. The sprite has three
    // frames: rest, hover and pressed, and the last one also serves as the disabled frame.
    explicit Companion(QWidget* pOwner) : CStandardDialog(QColor(0, 255, 0), pOwner) {
        button = new CBmpButton(this);
        button->move(1121, 234);
        button->SetSprite(LoadResourceImage("launcher_close.png"), 3);
        QObject::connect(button, &CBmpButton::clicked, [this] { ++clicks; });
    }
    CBmpButton* button;
    int clicks = 0;
};

class Picture : public CTranslucentDialog {
public:
    // Centring is off, so the picture stays at SetUp's (100, 60) with scale 1 and keeps the
    // picture's own size.
    Picture() : CTranslucentDialog("launcher.png") { m_bCentreOnCreate = false; }
    // The cast holds because MakeCompanionDialog always makes a Companion. It is null until the
    // first show creates it.
    Companion* ours() const { return static_cast<Companion*>(companion()); }

protected:
    CStandardDialog* MakeCompanionDialog() override { return new Companion(this); }
    void SetupTranslucentChildren() override {}
};

class ToolkitGuiTest : public ::testing::Test {
protected:
    // The catcher is shown first so the picture lies above it. The wait covers the companion too,
    // because the picture's first showEvent creates it.
    void SetUp() override {
        m_catcher.setGeometry(0, 0, 1920, 1080);
        m_catcher.show();
        m_picture.move(100, 60);
        m_picture.show();
        ASSERT_TRUE(guitest::waitFor([&] {
            return m_picture.isVisible() && m_picture.ours() && m_picture.ours()->isVisible();
        }));
        guitest::settle();
    }
    // Picture pixels to global coordinates through the current geometry, so the result follows a
    // drag. For example, at(300, 500) with the picture at (100, 60) is (400, 560).
    QPoint at(int x, int y) const { return m_picture.geometry().topLeft() + QPoint(x, y); }

    PressCatcher m_catcher;
    Picture m_picture;
};

TEST_F(ToolkitGuiTest, CompanionFollowsDragAndResize) {
    EXPECT_EQ(m_picture.size(), QSize(1314, 863));
    EXPECT_EQ(m_picture.ours()->geometry(), m_picture.geometry());
    guitest::screenshot("toolkit_picture_and_companion");

    // A press on the picture (not on a control) drags it.
    QPoint start = at(300, 500);
    guitest::mouseMove(start);
    guitest::mouseDown();
    guitest::mouseMove(start + QPoint(-40, 30));
    guitest::mouseMove(start + QPoint(-80, 60));
    guitest::mouseUp();
    // Dragging by (-80, +60) from (100, 60) must leave the picture at (20, 120).
    ASSERT_TRUE(guitest::waitFor([&] { return m_picture.pos() == QPoint(20, 120); }))
        << m_picture.pos().x() << "," << m_picture.pos().y();
    EXPECT_TRUE(
        guitest::waitFor([&] { return m_picture.ours()->geometry() == m_picture.geometry(); }));

    m_picture.setScale(0.75);
    EXPECT_TRUE(
        guitest::waitFor([&] { return m_picture.ours()->geometry() == m_picture.geometry(); }));
    // 1314 x 863 at 0.75 is 985.5 x 647.25, rounded to 986 x 647.
    EXPECT_EQ(m_picture.size(), QSize(986, 647));
}

// Alpha 0 at (700, 10) keeps that pixel out of the mask, so the click reaches the catcher. The
// press at (700, 300) hits the picture, which starts a drag with no movement, so the count stays
// the same.
TEST_F(ToolkitGuiTest, TransparentPixelsLetClicksThrough) {
    // Above the panel, away from the emblem, the picture's alpha is 0.
    ASSERT_EQ(qAlpha(LoadResourceImage("launcher.png").pixel(700, 10)), 0);
    int nBefore = m_catcher.presses;
    guitest::click(at(700, 10));
    EXPECT_TRUE(guitest::waitFor([&] { return m_catcher.presses == nBefore + 1; }));
    // An opaque pixel belongs to the picture.
    guitest::click(at(700, 300));
    guitest::settle();
    EXPECT_EQ(m_catcher.presses, nBefore + 1);
}

// The centre (19, 19) of the 39 x 39 button steps through frame 0 at rest, 1 on hover, 2 while
// pressed, back to 1 with one click on release, and 0 once the mouse leaves.
TEST_F(ToolkitGuiTest, BmpButtonFramesFollowTheMouse) {
    CBmpButton* button = m_picture.ours()->button;
    EXPECT_EQ(button->size(), QSize(39, 39));
    EXPECT_EQ(button->frame(), 0);
    QPoint centre = button->mapToGlobal(QPoint(19, 19));
    guitest::mouseMove(centre);
    EXPECT_TRUE(guitest::waitFor([&] { return button->frame() == 1; }));
    guitest::mouseDown();
    EXPECT_TRUE(guitest::waitFor([&] { return button->frame() == 2; }));
    guitest::screenshot("toolkit_button_pressed");
    guitest::mouseUp();
    EXPECT_TRUE(guitest::waitFor([&] { return button->frame() == 1; }));
    EXPECT_EQ(m_picture.ours()->clicks, 1);
    guitest::mouseMove(centre + QPoint(200, 200));
    EXPECT_TRUE(guitest::waitFor([&] { return button->frame() == 0; }));

    // Disabled: the last frame. Two frames: pressed shows the hover frame.
    button->setEnabled(false);
    EXPECT_EQ(button->frame(), 2);
    button->setEnabled(true);
    // With two frames there is no separate pressed frame: after the press the state becomes 1 and
    // frame 1, the last one, shows.
    button->SetSprite(QImage(), 2);
    guitest::mouseMove(centre);
    guitest::mouseDown();
    EXPECT_TRUE(guitest::waitFor([&] { return button->state() == 1; }));
    EXPECT_EQ(button->frame(), 1);
    guitest::mouseUp();
}

// A host that draws one windowless button and counts its commands.
class DuiHost : public QWidget {
public:
    int commands = 0;
    int lastCommand = 0;

protected:
    // Only the button's command event is taken and answered true; every other event goes on to
    // QWidget.
    bool event(QEvent* pEvent) override {
        if (pEvent->type() == DuiCommandEvent::eventType()) {
            ++commands;
            lastCommand = static_cast<DuiCommandEvent*>(pEvent)->commandId();
            return true;
        }
        return QWidget::event(pEvent);
    }
};

TEST(DuiButtonTest, StatesAndCommand) {
    DuiHost host;
    QImage sprite = LoadResourceImage("launcher_forum.png");
    CDUIButton button;
    QString caption = "x";
    // The caption is "x", the rectangle is (10, 10, 111, 29), the sprite has three frames and the
    // command id is 4242. The command reaches the host through the event loop, hence the wait.
    button.Setup(&caption, QRect(10, 10, 111, 29), &host, &sprite, 3, 4242);
    button.SetIcon(nullptr, QPoint(12, 12));
    button.Hover();
    EXPECT_EQ(button.frame(), 1);
    button.Press();
    EXPECT_EQ(button.frame(), 2);
    button.Release();
    EXPECT_EQ(button.toggled(), 1);
    EXPECT_TRUE(guitest::waitFor([&] { return host.commands == 1; }));
    EXPECT_EQ(host.lastCommand, 4242);
    // Release without a press, or while disabled, does nothing.
    button.Release();
    button.SetDisabled(true);
    button.Press();
    button.Release();
    guitest::settle();
    EXPECT_EQ(host.commands, 1);
    EXPECT_EQ(button.frame(), 1);  // three frames: no disabled frame, still hovered
    // After the move the button spans x 50 to 160: (60, 20) hits, while (20, 20), inside the old
    // rectangle, no longer does.
    button.MoveTo(QRect(50, 10, 111, 29));
    EXPECT_TRUE(button.HitTest(QPoint(60, 20)));
    EXPECT_FALSE(button.HitTest(QPoint(20, 20)));
}

// Each name is loaded twice: the first load takes the preloaded picture and the second decodes it
// again. Both must match in pixels and format, and a missing file preloads as a null image.
TEST(ResourceImageTest, PreloadedPicturesAreTakenOnceEachUnderTheirOwnName) {
    const QStringList names{"launcher.png", "launcher_close.png", "app_icon.png", "no_such.png"};
    PreloadResourceImages(names);
    for (const QString& name : names) {
        const QImage preloaded = LoadResourceImage(name);
        // Taken: the next load decodes the picture again.
        const QImage decoded = LoadResourceImage(name);
        EXPECT_EQ(preloaded, decoded) << name.toStdString();
        EXPECT_EQ(preloaded.isNull(), name == "no_such.png") << name.toStdString();
        EXPECT_EQ(preloaded.format(), decoded.format()) << name.toStdString();
    }
}

}  // namespace
