#pragma once
// CDUIButton: a windowless button that its host window draws and hit-tests.
// The host calls Hover/Leave/Press/Release from its mouse handling and Draw
// from its paint handling; a completed click posts a DuiCommandEvent with
// the button's command identifier to the host.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "loader/ui/dui_command_event.h"

class QPainter;
class QWidget;

class CDUIButton {
public:
    CDUIButton() = default;
    virtual ~CDUIButton() = default;

    // A null caption leaves the caption as it is. The sprite is not owned
    // and must outlive the button.
    void Setup(const QString* pstrCaption, const QRect& rect, QWidget* pHost, const QImage* pSprite,
               unsigned nFrameCount, int nCommandId);
    // Moves the button; the icon keeps its place relative to it.
    void MoveTo(const QRect& rect);
    void SetCaption(const QString* pstrCaption, bool bRedraw);
    void SetIcon(const QImage* pIcon, const QPoint& pos);
    void SetDisabled(bool bDisabled);

    virtual void Draw(QPainter& painter);

    bool HitTest(const QPoint& point) const { return m_rect.contains(point); }
    QRect GetRect() const { return m_rect; }
    int GetCommandId() const { return m_nCommandId; }

    void Hover();
    void Leave();
    void Press();
    void Release();

    int frame() const;
    bool hovered() const { return m_bHover; }
    bool pressed() const { return m_bPressed; }
    bool disabled() const { return m_bDisabled; }
    int toggled() const { return m_nToggled; }

private:
    void invalidate();

    QRect m_rect;
    bool m_bHover = false;
    bool m_bPressed = false;
    bool m_bDisabled = false;
    int m_nToggled = 0;
    const QImage* m_pSprite = nullptr;
    unsigned m_nFrameCount = 1;
    const QImage* m_pIcon = nullptr;
    QPoint m_iconPos;
    int m_nCommandId = 0;
    QWidget* m_pHost = nullptr;
    QString m_strCaption;
};
