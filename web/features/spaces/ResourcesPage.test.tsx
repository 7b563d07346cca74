import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { ResourceSummary } from '../../data/records';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import ResourcesPage from './ResourcesPage';

const api = installFakeApi();
const me = { id: 'u1', email: 'me@example.test', name: 'Me', createdAt: '2025-01-01T00:00:00Z' };

function summary(id: string, extra: Partial<ResourceSummary> = {}): ResourceSummary {
  return {
    id,
    title: `Resource ${id}`,
    link: `https://example.com/${id}`,
    spaceTitle: '',
    highlights: [],
    mapCount: 1,
    cardCount: 2,
    insightCount: 3,
    contentType: 'webpage',
    status: 'analyzed',
    ...extra,
  };
}

function serve(pages: ResourceSummary[][]) {
  let release: (() => void) | null = null;
  api.answer = async (request) => {
    const page = Number(new URL(request.url, 'http://x').searchParams.get('page'));
    if (page > 1) await new Promise<void>((resolve) => (release = resolve));
    return {
      status: 200,
      body: {
        data: pages[page - 1] ?? [],
        pagination: { page, limit: 50, total: 0, totalPages: pages.length },
      },
    };
  };
  return () => release?.();
}

function renderPage() {
  const view = renderWithProviders(<ResourcesPage />);
  view.store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: me });
  return view;
}

const rowOf = (text: string) => screen.getByText(text).closest('[role="row"]') as HTMLElement;

describe('ResourcesPage', () => {
  it('fills the title, space, highlights, duration and status cells', async () => {
    serve([
      [
        summary('a', { title: '', link: 'https://docs.example.org/guide', spaceTitle: 'Jazz' }),
        summary('b', {
          highlights: ['<b>one</b>', 'two', 'three'],
          metadata: { length: '12 min' },
          status: '',
        }),
        summary('c', { metadata: { duration: 90, length: 'x' } }),
      ],
    ]);
    renderPage();
    expect(await screen.findByText('docs.example.org')).toBeInTheDocument();
    expect(within(rowOf('docs.example.org')).getByText('in Jazz')).toBeInTheDocument();
    const b = rowOf('Resource b');
    expect(within(b).queryByText(/^in /)).toBeNull();
    expect(
      within(b)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['•<b>one</b>', '•two', '•three']);
    expect(within(b).getByText('12 min')).toBeInTheDocument();
    expect(within(b).getByText('Failed')).toBeInTheDocument();
    expect(within(rowOf('Resource c')).getByText('90')).toBeInTheDocument();
    expect(within(rowOf('Resource c')).queryByRole('list')).toBeNull();
    expect(screen.getAllByRole('columnheader').map((header) => header.textContent)).toEqual([
      '',
      'Resource Title',
      'Maps',
      'Cards',
      'Insights',
      'Content Type',
      'Duration',
      'Status',
    ]);
    // One server page: no pager.
    expect(screen.queryByRole('navigation')).toBeNull();
  });

  it('toggles a row arrow and pages through the server, showing the spinner meanwhile', async () => {
    const releaseSecond = serve([[summary('a')], [summary('z')], [summary('y')]]);
    renderPage();
    const arrow = await screen.findByRole('button', { name: 'Expand row' });
    await userEvent.click(arrow);
    expect(screen.getByRole('button', { name: 'Collapse row' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Collapse row' }));
    expect(screen.getByRole('button', { name: 'Expand row' })).toBeInTheDocument();

    const pager = screen.getByRole('navigation');
    expect(within(pager).getAllByRole('button', { name: /page \d/ })).toHaveLength(3);
    await userEvent.click(within(pager).getByRole('button', { name: 'Go to page 2' }));
    expect(await screen.findByRole('progressbar')).toBeInTheDocument();
    expect(screen.queryByText('Resource a')).toBeNull();
    releaseSecond();
    expect(await screen.findByText('Resource z')).toBeInTheDocument();
    expect(api.requests.at(-1)?.url).toBe('/user/u1/resources?page=2&limit=50');
  });

  it('says when there is nothing saved, and when loading failed', async () => {
    serve([[]]);
    renderPage();
    expect(await screen.findByText('No resources found')).toBeInTheDocument();

    api.answer = () => ({ status: 500, body: { error: 'broken' } });
    renderPage();
    await waitFor(() =>
      expect(screen.getByText('Failed to load resource summaries')).toBeInTheDocument(),
    );
  });
});
