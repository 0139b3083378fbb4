/*
 * Sets the regional settings system-wide, then makes the table and a shown window over it, in that
 * order, so the window finds both in place when built.
 */
#include "shownwindow.h"

namespace testsupport {

std::pair<std::unique_ptr<GoodsFixture>, std::unique_ptr<TForm1>> showWindow(const std::vector<Product>& goods,
                                                                             const dataset::RegionalSettings& settings)
{
    dataset::RegionalSettings::setSystem(settings);
    auto fixture = std::make_unique<GoodsFixture>();
    fixture->createTable(goods);
    auto form = std::make_unique<TForm1>();
    form->show();
    return {std::move(fixture), std::move(form)};
}

}  // namespace testsupport
