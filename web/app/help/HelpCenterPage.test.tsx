import { readFileSync } from 'node:fs';
import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { renderWithProviders } from '../../test/renderWithProviders';
import HelpCenterPage from './HelpCenterPage';

function renderHelp(path: string) {
  return renderWithProviders([{ path: '/help', element: <HelpCenterPage /> }], { path }).router;
}

const cards = () => screen.queryAllByRole('button', { name: /^Open guide: / });
const title = () => screen.getByRole('heading', { level: 5 });

describe('the help centre', () => {
  it.each([
    ['/help', 'Get Started', 3],
    ['/help?section=get-started', 'Get Started', 3],
    ['/help?section=release', 'Release Update', 2],
    ['/help?section=learning-guides', 'Learning Guides', 6],
    ['/help?section=nothing-here', 'Get Started', 3],
  ])('at %s shows %s with %i cards', (path, heading, count) => {
    renderHelp(path);
    expect(title()).toHaveTextContent(heading);
    expect(cards()).toHaveLength(count);
  });

  it('shows the newer release update first, with its date', () => {
    renderHelp('/help?section=release');
    const [first, second] = cards();
    expect(first).toHaveAccessibleName('Open guide: 2.27.2026 Release Update');
    expect(within(first!).getByText('Feb 27, 2026')).toBeInTheDocument();
    expect(second).toHaveAccessibleName('Open guide: 2.14.2026 Release Update');
    expect(first).toHaveClass('help-content-card', 'help-content-card--release');
  });

  it('badges the categories with 3, 2 and 6 and marks the chosen one', () => {
    renderHelp('/help?section=release');
    const counts = [...document.querySelectorAll('.help-center-nav-count')].map(
      (badge) => badge.textContent,
    );
    expect(counts).toEqual(['3', '2', '6']);
    expect(screen.getByRole('button', { name: /Release Update/, current: true })).toHaveClass(
      'active',
    );
  });

  it('plays a guide in a sandboxed frame that cannot move the page, and goes back', () => {
    renderHelp('/help');
    fireEvent.click(screen.getByRole('button', { name: 'Open guide: Managing Spaces' }));
    const frame = screen.getByTitle('Managing Spaces') as HTMLIFrameElement;
    expect(frame.getAttribute('src')).toMatch(/\/public\/sessions\/.+\?token=f0e2d4c6/);
    const sandbox = frame.getAttribute('sandbox') ?? '';
    expect(sandbox).not.toMatch(/allow-top-navigation|escape-sandbox/);
    expect(sandbox).toMatch(/allow-scripts/);
    expect(title()).toHaveTextContent('Managing Spaces');

    fireEvent.click(screen.getByRole('button', { name: 'Back to list' }));
    expect(screen.queryByTitle('Managing Spaces')).toBeNull();
    expect(cards()).toHaveLength(3);
  });

  it('closes the playing guide when another category is chosen and writes it to the address', () => {
    const router = renderHelp('/help');
    fireEvent.click(screen.getByRole('button', { name: 'Open guide: Learning Studio' }));
    fireEvent.click(screen.getByRole('button', { name: /Learning Guides/ }));
    expect(screen.queryByTitle('Learning Studio')).toBeNull();
    expect(cards()).toHaveLength(6);
    expect(router.state.location.search).toBe('?section=learning-guides');
    expect(router.state.historyAction).toBe('PUSH');
  });

  it.each([
    ['a navigation to another category', '/help?section=learning-guides', 6],
    ['the back button', -1, 3],
  ] as const)('closes the playing guide on %s', async (_, to, count) => {
    const router = renderHelp('/help');
    await act(() => router.navigate('/help?section=get-started'));
    fireEvent.click(screen.getByRole('button', { name: 'Open guide: Learning Studio' }));
    expect(screen.getByTitle('Learning Studio')).toBeInTheDocument();

    await act(() => (typeof to === 'number' ? router.navigate(to) : router.navigate(to)));

    expect(screen.queryByTitle('Learning Studio')).toBeNull();
    expect(cards()).toHaveLength(count);
  });

  it('offers the panel toggle below 900 px', () => {
    // The test runner leaves style sheets out, so the rule is read from the sheet itself.
    const helpCenterCss = readFileSync('web/app/help/helpCenter.css', 'utf8');
    const shownUnder = [
      ...helpCenterCss.matchAll(/@media \(max-width: (\d+)px\) \{((?:[^{}]*\{[^{}]*\})*)\s*\}/g),
    ]
      .filter(([, , body]) => /\.filter-toggle-button \{\s*display: flex/.test(body!))
      .map(([, width]) => width);
    expect(shownUnder).toEqual(['899']);
  });

  it('closes the category panel from its overlay and opens it with the toggle', () => {
    renderHelp('/help');
    const panel = document.querySelector('.filters-panel')!;
    expect(panel).toHaveClass('filters-open');
    fireEvent.click(screen.getByTestId('help-panel-overlay'));
    expect(panel).not.toHaveClass('filters-open');
    fireEvent.click(screen.getByRole('button', { name: 'Categories' }));
    expect(panel).toHaveClass('filters-open');
  });
});
