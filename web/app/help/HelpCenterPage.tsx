import ArrowBack from '@mui/icons-material/ArrowBack';
import FilterList from '@mui/icons-material/FilterList';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { useSearchParams } from 'react-router';
import { guideFrameSandbox } from '../../shared/components/OutsideFrames';
import { chooseGuideCategory, guideCategories, type GuideCard } from './guideCatalog';
import { HelpGuideCard } from './HelpGuideCard';
import './helpCenter.css';

/** The help centre: the guide categories, their cards, and the open guide in a frame. */
export default function HelpCenterPage() {
  const [searchParams, setSearchParams] = useSearchParams();
  const category = chooseGuideCategory(searchParams.get('section'));
  const [panelOpen, setPanelOpen] = useState(true);
  const [openGuide, setOpenGuide] = useState<GuideCard | null>(null);
  // Any change of the address's section closes the open guide, however it
  // came about: a category button, the header's help menu, the back button.
  const section = searchParams.get('section');
  const [guideSection, setGuideSection] = useState(section);
  if (guideSection !== section) {
    setGuideSection(section);
    setOpenGuide(null);
  }
  // A guide stays open only while its category has guides to show.
  const shownGuide = category.guides.length > 0 ? openGuide : null;

  const chooseCategory = (id: string) => {
    setSearchParams({ section: id });
    setOpenGuide(null);
  };

  return (
    <div className="help-center-page">
      <aside className={panelOpen ? 'filters-panel filters-open' : 'filters-panel'}>
        <div className="help-center-sidebar">
          <div className="help-center-sidebar-header">
            <span className="help-center-sidebar-label">Help Center</span>
          </div>
          <nav className="help-center-nav">
            {guideCategories.map(({ id, title, icon: Icon, guides }) => (
              <button
                key={id}
                type="button"
                className={
                  id === category.id ? 'help-center-nav-item active' : 'help-center-nav-item'
                }
                aria-current={id === category.id ? 'true' : undefined}
                onClick={() => chooseCategory(id)}
              >
                <span className="help-center-nav-icon-wrap">
                  <Icon className="help-center-nav-icon" sx={{ fontSize: 16 }} />
                </span>
                <span className="help-center-nav-label">{title}</span>
                {guides.length > 0 && (
                  <span className="help-center-nav-count">{guides.length}</span>
                )}
              </button>
            ))}
          </nav>
        </div>
      </aside>
      {panelOpen && (
        <div
          className="filters-overlay"
          data-testid="help-panel-overlay"
          onClick={() => setPanelOpen(false)}
        />
      )}

      <section className="help-center-main">
        <div className="help-center-main-header">
          <IconButton
            className="filter-toggle-button"
            aria-label="Categories"
            sx={{ color: '#fff', padding: '8px' }}
            onClick={() => setPanelOpen((open) => !open)}
          >
            <FilterList />
          </IconButton>
          {shownGuide ? (
            <>
              <IconButton
                className="help-back-button"
                aria-label="Back to list"
                size="small"
                sx={{ color: '#fff', '&:hover': { backgroundColor: 'rgba(255,255,255,0.08)' } }}
                onClick={() => setOpenGuide(null)}
              >
                <ArrowBack />
              </IconButton>
              <Typography variant="h5" component="h5" className="help-center-main-title">
                {shownGuide.title}
              </Typography>
            </>
          ) : (
            <Typography variant="h5" component="h5" className="help-center-main-title">
              {category.title || 'Help Center'}
            </Typography>
          )}
        </div>

        <div className="help-center-main-content">
          {shownGuide ? (
            <div className="help-iframe-container help-center-iframe">
              <iframe
                key={shownGuide.embedUrl}
                src={shownGuide.embedUrl}
                title={shownGuide.title}
                sandbox={guideFrameSandbox}
                allow="fullscreen"
                allowFullScreen
                referrerPolicy="strict-origin-when-cross-origin"
              />
            </div>
          ) : category.guides.length > 0 ? (
            <div className="help-content-cards-grid">
              {category.guides.map((guide) => (
                <HelpGuideCard
                  key={guide.id}
                  guide={guide}
                  sectionId={category.id}
                  onClick={() => setOpenGuide(guide)}
                />
              ))}
            </div>
          ) : (
            <div className="help-placeholder">
              <Typography variant="body1" sx={{ color: 'rgba(255,255,255,0.9)', mb: 2 }}>
                {category.description}
              </Typography>
            </div>
          )}
        </div>
      </section>
    </div>
  );
}
