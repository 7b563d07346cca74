import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { LearningMetrics } from '../../../data/metrics/metricsService';
import { installFakeApi, type FakeAnswer } from '../../../test/fakeApi';
import { matchMediaAtWidth } from '../../../test/matchMedia';
import { renderWithProviders } from '../../../test/renderWithProviders';
import { metricsRequestFor } from './getMetrics';
import { LearningMetricsPanel } from './LearningMetricsPanel';

const api = installFakeApi();

const figures = (overrides: Partial<LearningMetrics> = {}): LearningMetrics => ({
  today: { date: '2026-12-16', resourcesSaved: 3, insightsLearned: 2, efficiency: 0.7 },
  summary: {
    totalResourcesSaved: 12,
    totalInsightsLearned: 18,
    averageEfficiency: 1.5,
    bestEfficiency: 3,
  },
  trend: Array.from({ length: 7 }, (_, i) => ({
    resourcesSaved: i,
    insightsLearned: 2 * i,
    efficiency: i / 2,
  })),
  ...overrides,
});

/** Answers every metrics request only when the test says so. */
function heldAnswers() {
  const waiting: ((answer: FakeAnswer) => void)[] = [];
  api.answer = () => new Promise<FakeAnswer>((resolve) => waiting.push(resolve));
  return {
    waiting,
    async answer(answer: FakeAnswer) {
      await waitFor(() => expect(waiting.length).toBeGreaterThan(0));
      await act(async () => waiting.shift()!(answer));
    },
  };
}

const card = (label: string) => screen.getByText(label).closest('.metric-card') as HTMLElement;

describe('LearningMetricsPanel', () => {
  const originalTz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalTz;
    vi.useRealTimers();
  });

  it('asks for the seven days up to the date on the user’s own clock, not the UTC date', () => {
    // 23:30 UTC on the 16th is already 13:30 on the 17th in Kiritimati (UTC+14);
    // 03:00 UTC on the 17th is still 19:00 on the 16th in Los Angeles (UTC-8).
    process.env.TZ = 'Pacific/Kiritimati';
    const now = new Date('2026-12-16T23:30:00Z');
    expect(metricsRequestFor(7, now)).toEqual({
      duration: 7,
      userLocalDate: '2026-12-17',
      utcOffsetMinutes: 840,
    });
    process.env.TZ = 'America/Los_Angeles';
    expect(metricsRequestFor(30, new Date('2026-12-17T03:00:00Z'))).toEqual({
      duration: 30,
      userLocalDate: '2026-12-16',
      utcOffsetMinutes: -480,
    });
  });

  it('shows the four cards once the figures arrive, the period’s three with their trend lines', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    process.env.TZ = 'Pacific/Kiritimati';
    vi.setSystemTime(new Date('2026-12-16T23:30:00Z'));
    const held = heldAnswers();
    const { container } = renderWithProviders(<LearningMetricsPanel />);
    expect(screen.getByText('🎯 Learning Metrics')).toHaveClass('metrics-title');
    await waitFor(() => expect(api.requests).toHaveLength(1));
    expect(api.requests[0]!.url).toBe(
      '/resources/metrics?selectedDate=2026-12-17&duration=7&utcOffsetMinutes=840',
    );

    const dropdown = screen.getByRole('button', { name: 'Period: 7 days' });
    expect(dropdown).toHaveClass('time-period-dropdown', 'loading');
    expect(dropdown.querySelector('.dropdown-arrow')).toBeNull();
    await userEvent.click(dropdown);
    expect(container.querySelector('.dropdown-menu')).toBeNull();

    await held.answer({ status: 200, body: figures() });
    await waitFor(() => expect(dropdown).not.toHaveClass('loading'));
    expect(within(card('Today')).getByText('3')).toHaveClass('metric-value');
    expect(within(card('Today')).getByText('today')).toBeInTheDocument();
    expect(card('Today').querySelector('.sparkline-svg')).toBeNull();
    expect(within(card('Saved')).getByText('12')).toBeInTheDocument();
    expect(within(card('Saved')).getByText('last 7 days')).toBeInTheDocument();
    expect(within(card('Learned')).getByText('18')).toBeInTheDocument();
    expect(within(card('Efficiency')).getByText('1.5x')).toBeInTheDocument();
    expect(within(card('Efficiency')).getByText('7 days avg')).toBeInTheDocument();
    const strokes = ['Saved', 'Learned', 'Efficiency'].map((label) =>
      card(label).querySelector('.sparkline-path-animated')?.getAttribute('stroke'),
    );
    expect(strokes).toEqual(['#FF6B35', '#6366F1', '#EC4899']);
    expect(card('Saved').querySelectorAll('circle')).toHaveLength(7);
  });

  it('sends 365 days for one year and locks the menu while the figures come', async () => {
    const held = heldAnswers();
    const { container } = renderWithProviders(<LearningMetricsPanel />);
    await held.answer({ status: 200, body: figures() });
    const dropdown = screen.getByRole('button', { name: 'Period: 7 days' });
    await waitFor(() => expect(dropdown).not.toHaveClass('loading'));

    await userEvent.click(dropdown);
    const items = [...container.querySelectorAll('.dropdown-menu .dropdown-item')];
    expect(items.map((item) => item.textContent)).toEqual([
      '7 days',
      '30 days',
      '60 days',
      '90 days',
      '1 year',
    ]);
    expect(items[0]).toHaveClass('active');
    await userEvent.click(screen.getByRole('button', { name: '1 year' }));
    expect(container.querySelector('.dropdown-menu')).toBeNull();
    await waitFor(() => expect(api.requests).toHaveLength(2));
    expect(api.requests[1]!.params).toMatchObject({ duration: 365 });
    expect(screen.getByRole('button', { name: 'Period: 1 year' })).toHaveClass('loading');
    await userEvent.click(screen.getByRole('button', { name: 'Period: 1 year' }));
    expect(container.querySelector('.dropdown-menu')).toBeNull();

    await held.answer({ status: 200, body: figures() });
    expect(await within(card('Efficiency')).findByText('1 year avg')).toBeInTheDocument();
    expect(within(card('Saved')).getByText('last 1 year')).toBeInTheDocument();
    expect(api.requests).toHaveLength(2);
  });

  it('keeps the figures shown when a later request fails, and says nothing', async () => {
    const held = heldAnswers();
    const { store } = renderWithProviders(<LearningMetricsPanel />);
    await held.answer({ status: 200, body: figures() });
    const dropdown = screen.getByRole('button', { name: 'Period: 7 days' });
    await waitFor(() => expect(dropdown).not.toHaveClass('loading'));
    await userEvent.click(dropdown);
    await userEvent.click(screen.getByRole('button', { name: '30 days' }));
    await held.answer({ status: 500, body: {} });
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Period: 30 days' })).not.toHaveClass('loading'),
    );
    expect(within(card('Saved')).getByText('12')).toBeInTheDocument();
    expect(store.getState().userMetrics.error).toBe('Request failed with status code 500');
  });

  it('draws no trend line for an empty trend', async () => {
    api.answer = () => ({ status: 200, body: figures({ trend: [] }) });
    const { container } = renderWithProviders(<LearningMetricsPanel />);
    await screen.findByText('12');
    expect(container.querySelectorAll('.metric-card')).toHaveLength(4);
    expect(container.querySelector('.sparkline-svg')).toBeNull();
  });

  it.each<[number, boolean]>([
    [700, true],
    [768, true],
    [769, false],
    [1200, false],
  ])(
    'at %i px makes the row of cards a named region the keyboard reaches: %s',
    async (width, reached) => {
      const matchMedia = window.matchMedia;
      window.matchMedia = matchMediaAtWidth(width);
      try {
        api.answer = () => ({ status: 200, body: figures() });
        renderWithProviders(<LearningMetricsPanel />);
        await screen.findByText('12');
        const row = screen.getByRole('region', { name: 'Learning figures' });
        expect(row).toHaveClass('metrics-cards');
        // From the period's drop-down, Tab goes to the row when it scrolls, else past it.
        screen.getByRole('button', { name: 'Period: 7 days' }).focus();
        await userEvent.tab();
        expect(document.activeElement === row).toBe(reached);
        expect(row.getAttribute('tabindex')).toBe(reached ? '0' : null);
      } finally {
        window.matchMedia = matchMedia;
      }
    },
  );

  it('lets an answer that comes after the panel has gone change nothing', async () => {
    const held = heldAnswers();
    const { store, unmount } = renderWithProviders(<LearningMetricsPanel />);
    await waitFor(() => expect(held.waiting).toHaveLength(1));
    const before = store.getState().userMetrics;
    unmount();
    await act(async () => held.waiting[0]!({ status: 200, body: figures() }));
    expect(store.getState().userMetrics).toEqual({ ...before, isLoading: false });
    expect(store.getState().userMetrics.summary.totalResourcesSaved).toBe(0);
    expect(api.requests[0]!.signal?.aborted).toBe(true);
  });
});
