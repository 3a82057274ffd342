/*
 * Fills a print template with report data and lays its bands out into a PageModel whose item
 * positions are in millimetres on each page. Layouter compiles each band's text, barcode and image
 * items once, then walks the bands in print order, filling a BandInstance per band, breaking pages
 * when a band would pass the page footer, and translating items onto the current page. It also
 * serves as the EvalContext that expressions query for rows, page numbers and warnings. When any
 * text uses the page count, the whole layout runs twice, the second time with the page total from
 * the first.
 */
#include "report/template/TemplateLayout.h"

#include "dataset/ClientDataset.h"
#include "report/template/Barcode.h"
#include "report/template/TextMeasure.h"

#include <map>

namespace kv::report {

namespace {

// One template item ready to be filled repeatedly: text is parsed once here instead of for each
// row, and an image is decoded once.
struct CompiledItem {
    const TemplateItem* item = nullptr;
    std::unique_ptr<TextTemplate> text;   // Text and Barcode
    QImage image;                         // Image
};

struct CompiledBand {
    const TemplateBand* band = nullptr;
    std::vector<CompiledItem> items;
};

// A band filled for one row, before it has a place on a page.
struct BandInstance {
    std::vector<PageItem> items;
    double height = 0;
};

// Copies an item's geometry and style in band coordinates; put() later moves it onto the page.
// source is the item's index within its band, which the preview uses to find the template item
// again.
PageItem pageItemOf(const TemplateItem& item, BandKind band, int source)
{
    PageItem result;
    result.kind = item.kind;
    result.band = band;
    result.source = source;
    result.rect = item.box;
    result.line = QLineF(item.from, item.to);
    result.font = item.font;
    result.align = item.align;
    result.valign = item.valign;
    result.wrap = item.wrap;
    result.frame = item.frame;
    result.lineWidth = item.lineWidth;
    return result;
}

class Layouter : public EvalContext {
public:
    Layouter(const PrintTemplate& printTemplate, const ReportData& data) : m_template(printTemplate), m_data(data)
    {
        compile();
        resolveMasterDataset();
    }

    // The first pass runs with a page count of 0; if it produced 3 pages and a text uses the page
    // count, the second pass lays out again with 3 so that texts such as "page x of n" come out
    // right.
    PageModel run()
    {
        layOut(0);
        if (m_usesPageCount)
            layOut(int(m_model.pages.size()));
        m_model.warnings = m_warnings;
        return std::move(m_model);
    }

    // ---- what expressions read ---------------------------------------------------------------------
    const ReportData& data() const override { return m_data; }

    // With a master band, the master dataset follows the row being printed; any other dataset
    // reads its own current row, falls back to row 0 when it has records, and to -1 when it is
    // empty.
    int rowOf(int dataset) const override
    {
        if (dataset == m_masterDataset && m_hasMasterBand)
            return m_position;
        const ClientDataset& source = *m_data.datasets[size_t(dataset)].dataset;
        if (source.currentRow() >= 0)
            return source.currentRow();
        return source.recordCount() > 0 ? 0 : -1;
    }

    int masterDataset() const override { return m_masterDataset; }
    int page() const override { return int(m_model.pages.size()); }
    int pageCount() const override { return m_pageCount; }
    int line() const override { return m_position + 1; }

    // Keeps each distinct message once, so a failing field in a master band warns once rather than
    // once per row.
    void warn(const QString& message) override
    {
        if (!m_warnings.contains(message))
            m_warnings << message;
    }

private:
    // Bands are keyed by kind, so compiled(kind) finds a band in a map lookup; it stays valid
    // because m_template outlives the Layouter.
    void compile()
    {
        for (const TemplateBand& band : m_template.bands) {
            CompiledBand& compiled = m_bands[band.kind];
            compiled.band = &band;
            for (const TemplateItem& item : band.items) {
                CompiledItem entry;
                entry.item = &item;
                if (item.kind == ItemKind::Text || item.kind == ItemKind::Barcode) {
                    entry.text = std::make_unique<TextTemplate>(TextTemplate::compile(item.text, m_data, m_warnings));
                    m_usesPageCount = m_usesPageCount || entry.text->usesPageCount();
                } else if (item.kind == ItemKind::Image && !item.image.isEmpty()) {
                    // A broken image is warned about and left as a null QImage, so layout still
                    // goes on.
                    if (!entry.image.loadFromData(item.image))
                        warn(QStringLiteral("图片无法读取"));
                }
                compiled.items.push_back(std::move(entry));
            }
        }
    }

    // An unknown dataset name leaves the index at -1, which makes m_masterRows 0, so no master
    // rows are printed.
    void resolveMasterDataset()
    {
        m_masterDataset = m_data.mainDataset();
        const TemplateBand* master = m_template.band(BandKind::Master);
        m_hasMasterBand = master != nullptr;
        if (master && !master->dataset.isEmpty()) {
            m_masterDataset = m_data.datasetIndex(master->dataset);
            if (m_masterDataset < 0)
                warn(QStringLiteral("未知的数据集“%1”").arg(master->dataset));
        }
        m_masterRows = m_masterDataset >= 0 ? m_data.datasets[size_t(m_masterDataset)].dataset->recordCount() : 0;
    }

    const CompiledBand* compiled(BandKind kind) const
    {
        auto found = m_bands.find(kind);
        return found == m_bands.end() ? nullptr : &found->second;
    }

    const PageSetup& setup() const { return m_template.page; }

    // Title and headers read the first master row (or -1 when there are none); footer and summary
    // read the last, -1 again when there are no rows.
    void layOut(int pageCount)
    {
        m_model.pages.clear();
        m_pageCount = pageCount;
        m_position = m_masterRows > 0 ? 0 : -1;
        startPage(true);
        placeBand(BandKind::MasterHeader);
        if (compiled(BandKind::Master)) {
            for (int row = 0; row < m_masterRows; ++row) {
                m_position = row;
                placeBand(BandKind::Master);
            }
        }
        m_position = m_masterRows - 1;
        placeBand(BandKind::MasterFooter);
        placeBand(BandKind::Summary);
        finishPage();
    }

    // The page header goes through put() and not placeBand(), so it does not count toward
    // m_bandsOnPage and cannot itself force a page break.
    void startPage(bool first)
    {
        Page fresh;
        fresh.size = setup().paperSize();
        m_model.pages.push_back(std::move(fresh));
        m_y = setup().margins.top();
        m_bandsOnPage = 0;
        if (first)
            placeBand(BandKind::Title);
        if (const CompiledBand* header = compiled(BandKind::PageHeader))
            put(instantiate(*header));
    }

    // On paged paper the footer is pinned to the bottom margin whatever the content height; on
    // roll paper it follows the content, and the page is cut to fit: content ending at 120 mm with
    // a 10 mm bottom margin gives a 130 mm page.
    void finishPage()
    {
        if (const CompiledBand* footer = compiled(BandKind::PageFooter)) {
            BandInstance instance = instantiate(*footer);
            if (!setup().continuous)
                m_y = setup().paperSize().height() - setup().margins.bottom() - instance.height;
            put(std::move(instance));
        }
        if (setup().continuous)
            m_model.pages.back().size.setHeight(m_y + setup().margins.bottom());
    }

    // Uses the footer band's template height, the space reserved for the footer on every page.
    double bottomLimit() const
    {
        const CompiledBand* footer = compiled(BandKind::PageFooter);
        return m_template.page.paperSize().height() - m_template.page.margins.bottom()
               - (footer ? footer->band->height : 0);
    }

    void placeBand(BandKind kind)
    {
        const CompiledBand* band = compiled(kind);
        if (!band)
            return;
        BandInstance instance = instantiate(*band);
        // A break is taken only when the page already holds a band, so a band taller than the page
        // is placed anyway instead of opening new pages forever; the 1e-9 absorbs rounding in the
        // summed heights.
        if (!setup().continuous && m_bandsOnPage > 0 && m_y + instance.height > bottomLimit() + 1e-9) {
            finishPage();
            startPage(false);
            instance = instantiate(*band);   // its texts may show the new page number
        }
        put(std::move(instance));
        ++m_bandsOnPage;
    }

    // Shifts band-relative items by the left margin and the current y, then advances y by the band
    // height.
    void put(BandInstance instance)
    {
        const QPointF offset(setup().margins.left(), m_y);
        std::vector<PageItem>& items = m_model.pages.back().items;
        for (PageItem& item : instance.items) {
            item.rect.translate(offset);
            item.line.translate(offset);
            items.push_back(std::move(item));
        }
        m_y += instance.height;
    }

    BandInstance instantiate(const CompiledBand& compiled)
    {
        const TemplateBand& band = *compiled.band;
        BandInstance instance;
        instance.height = band.height;
        instance.items.reserve(compiled.items.size());
        for (const CompiledItem& entry : compiled.items) {
            const TemplateItem& item = *entry.item;
            PageItem placed = pageItemOf(item, band.kind, int(instance.items.size()));
            switch (item.kind) {
            case ItemKind::Text:
                placed.text = entry.text->render(*this, item.format);
                // A stretching band grows to hold its tallest text: a box at top 5 mm, 6 mm high,
                // whose text needs 14 mm, ends at 19 mm, so a 12 mm band becomes 19 mm tall.
                if (band.stretch) {
                    const double needed = m_measure.height(item.font, placed.text, item.box.width(), item.wrap);
                    placed.rect.setHeight(std::max(item.box.height(), needed));
                    instance.height = std::max(instance.height, placed.rect.bottom());
                }
                break;
            case ItemKind::Barcode: {
                placed.text = entry.text->render(*this, {});
                QString error;
                // An empty field gives no barcode and no warning; only a non-empty value that
                // cannot be encoded is reported.
                if (auto shape = makeBarcode(item.barcode, placed.text, item.box.size(), item.barcodeText, &error))
                    placed.barcode = std::make_shared<const BarcodeShape>(std::move(*shape));
                else if (!placed.text.isEmpty())
                    warn(error);
                break;
            }
            case ItemKind::Image:
                placed.image = entry.image;
                break;
            case ItemKind::Line:
            case ItemKind::Rect:
                break;
            }
            instance.items.push_back(std::move(placed));
        }
        return instance;
    }

    const PrintTemplate& m_template;
    const ReportData& m_data;
    std::map<BandKind, CompiledBand> m_bands;
    bool m_usesPageCount = false;
    // Current master row index, -1 before any row or when there are none.
    int m_masterDataset = -1;   // also what COUNT() counts without a master band
    bool m_hasMasterBand = false;
    int m_masterRows = 0;

    PageModel m_model;
    QStringList m_warnings;
    TextMeasure m_measure;
    int m_pageCount = 0;
    int m_position = -1;
    // Vertical position in millimetres where the next band starts on the current page.
    double m_y = 0;
    // Bands placed on the current page by placeBand(), reset by startPage().
    int m_bandsOnPage = 0;
};

} // namespace

// Collects only Text items, so barcode values are left out.
QStringList Page::texts() const
{
    QStringList result;
    for (const PageItem& item : items) {
        if (item.kind == ItemKind::Text)
            result << item.text;
    }
    return result;
}

PageModel layoutReport(const PrintTemplate& printTemplate, const ReportData& data)
{
    return Layouter(printTemplate, data).run();
}

} // namespace kv::report
