/*
 * Shows the panel's one frame with its description label above a stretch that takes up the spare
 * height. Frame, label and layouts hang on Qt parents, so they are freed with the panel.
 */
#include "AlarmsPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

AlarmsPanel::AlarmsPanel(const AlarmsPanelContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    auto* frame = new QGroupBox(QStringLiteral("Alarms"), this);
    frame->setObjectName(QStringLiteral("Frame1(5)"));
    auto* description = new QLabel(QStringLiteral("You can create multiple alarms in Tellora."), frame);
    description->setObjectName(QStringLiteral("Label1(5)"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(description);
    frameLayout->addStretch();
    auto* layout = new QVBoxLayout(this);
    // Without margins the frame reaches the panel's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

AlarmsPanel::~AlarmsPanel() = default;

void AlarmsPanel::refresh() {}
