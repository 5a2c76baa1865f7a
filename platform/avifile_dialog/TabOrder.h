// Tab order for the widgets a form description cannot name: the standard
// buttons of a QDialogButtonBox and rows made at run time.
#pragma once

#include <QWidget>
#include <vector>

namespace avifile {

// Tab moves through order from first to last.
inline void ChainTabOrder(const std::vector<QWidget*>& order) {
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

}  // namespace avifile
