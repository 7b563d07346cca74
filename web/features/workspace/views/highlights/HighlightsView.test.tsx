import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HighlightMarker } from '../../../../data/analysis/views';
import type { MemorySection } from '../../../../data/records';
import HighlightsView, { type HighlightsViewProps } from './HighlightsView';
import { BranchLearningActions } from './BranchLearningActions';
import { activeCardIndex, branchCopyText, highlightCards } from './highlightCards';

const marker = (branchIndex: number, timestamp: number, refs: string[] = []): HighlightMarker => ({
  id: `branch-${branchIndex}`,
  branchIndex,
  timestamp,
  branchName: `Branch ${branchIndex}`,
  color: '#123456',
  subbranches: [{ name: `Sub ${branchIndex}`, references: refs, color: '#123456' }],
});

const memory: Record<string, MemorySection> = {
  branch_0: { memoryId: 'm0', learningStatus: 'Learned', signalUsefulness: 'Useful', posts: [] },
  branch_1: { memoryId: 'm1', learningStatus: 'New', posts: [] },
};

function renderView(props: Partial<HighlightsViewProps> = {}) {
  const handlers = { onSignalStrengthChange: vi.fn(), onToggleLearningStatus: vi.fn() };
  const view = render(
    <HighlightsView
      markers={[marker(2, 10), marker(0, 30), marker(1, 20)]}
      playbackTime={null}
      branchMemory={memory}
      spaceId="s"
      resourceId="r"
      {...handlers}
      {...props}
    />,
  );
  return { ...view, ...handlers };
}

const card = (name: string) => screen.getByRole('region', { name });
const titles = () => screen.getAllByRole('heading').map((h) => h.textContent);

describe('the highlight cards', () => {
  let scrolled: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled as unknown as Element['scrollIntoView'];
  });
  afterEach(() => {
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });

  it('come in branch order, numbered from 1, whatever order the markers arrive in', () => {
    renderView();
    expect(titles()).toEqual(['1. Branch 0', '2. Branch 1', '3. Branch 2']);
    expect(card('1. Branch 0')).toHaveStyle({ borderLeftColor: '#123456' });
  });

  it('render nothing without markers', () => {
    const { container } = renderView({ markers: [] });
    expect(container).toBeEmptyDOMElement();
  });

  it.each<[string, number | null, number]>([
    ['no playback time', null, -1],
    ['a time before every card', 5, 0],
    ['a time after the last card reached', 25, 1],
    ['a time past every card', 99, 0],
    ['the time of the earliest card', 10, 2],
  ])('with %s make the right card active', (_, time, expected) => {
    // In branch order: branch 0 at 30 s, branch 1 at 20 s, branch 2 at 10 s.
    const cards = highlightCards([marker(2, 10), marker(1, 20), marker(0, 30)]);
    expect(activeCardIndex(cards, time)).toBe(expected);
  });

  it('make the earlier card active on equal timestamps', () => {
    const cards = highlightCards([marker(1, 10), marker(0, 10), marker(2, 40)]);
    expect(activeCardIndex(cards, 15)).toBe(0);
  });

  it('scroll the active card into view only when it changes', () => {
    const { rerender } = renderView({ playbackTime: null });
    expect(scrolled).not.toHaveBeenCalled();
    const again = (playbackTime: number) =>
      rerender(
        <HighlightsView
          markers={[marker(2, 10), marker(0, 30), marker(1, 20)]}
          playbackTime={playbackTime}
          spaceId="s"
          resourceId="r"
        />,
      );
    again(21);
    expect(card('2. Branch 1')).toHaveClass('active');
    expect(scrolled).toHaveBeenCalledTimes(1);
    expect(scrolled).toHaveBeenCalledWith({
      behavior: 'smooth',
      block: 'nearest',
      inline: 'nearest',
    });
    again(22);
    again(23);
    expect(scrolled).toHaveBeenCalledTimes(1);
    again(31);
    expect(card('1. Branch 0')).toHaveClass('active');
    expect(
      screen.getAllByRole('region').filter((r) => r.classList.contains('active')),
    ).toHaveLength(1);
    expect(scrolled).toHaveBeenCalledTimes(2);
  });

  it('send the time of references that begin with one', () => {
    const onReferenceClick = vi.fn();
    const refs = [
      '(1:02:03) long',
      '12:34 short',
      '0:00 zero',
      '1:5 short seconds',
      'at 1:05 word',
      'plain',
    ];
    renderView({ markers: [marker(0, 0, refs)], onReferenceClick });
    const buttons = within(card('1. Branch 0')).getAllByRole('button', {
      name: /long|short|zero|word|plain/,
    });
    expect(buttons.map((b) => b.textContent)).toEqual(['(1:02:03) long', '12:34 short']);
    fireEvent.click(buttons[0]!);
    fireEvent.keyDown(buttons[1]!, { key: 'Enter' });
    expect(onReferenceClick.mock.calls).toEqual([[3723], [754]]);
    fireEvent.click(screen.getByText('plain'));
    expect(onReferenceClick).toHaveBeenCalledTimes(2);
  });

  it('offer the learning actions of a branch that has a memory record', () => {
    const { onSignalStrengthChange, onToggleLearningStatus } = renderView();
    const second = within(card('2. Branch 1'));
    fireEvent.click(second.getByTitle('Very Useful'));
    expect(onSignalStrengthChange).toHaveBeenCalledWith(1, 'Very Useful', 'm1', 'New');
    fireEvent.click(second.getByRole('button', { name: /New/ }));
    expect(onToggleLearningStatus).toHaveBeenCalledWith(1, 'Learned', 'm1');
    const first = within(card('1. Branch 0'));
    expect(
      first.getByText('Useful', { selector: '.branch-learning-actions-signal-label' }),
    ).toBeInTheDocument();
    fireEvent.click(first.getByRole('button', { name: /Learned/ }));
    expect(onToggleLearningStatus).toHaveBeenLastCalledWith(0, 'New', 'm0');
  });

  it.each<[string, Partial<HighlightsViewProps>, string]>([
    ['a branch without a memory record', {}, '3. Branch 2'],
    ['the public page', { isPublic: true }, '1. Branch 0'],
    ['no space id', { spaceId: '' }, '1. Branch 0'],
    ['no resource id', { resourceId: '' }, '1. Branch 0'],
  ])('show but do not offer the learning actions on %s', (_, props, name) => {
    const { onSignalStrengthChange, onToggleLearningStatus } = renderView(props);
    const actions = within(card(name));
    const status = actions.getByRole('button', { name: /New|Learned/ });
    expect(status).toBeDisabled();
    expect(status).not.toHaveAttribute('title');
    fireEvent.click(actions.getByTitle('Not Useful'));
    expect(actions.queryAllByRole('button', { name: /Useful/ })).toEqual([]);
    expect(onSignalStrengthChange).not.toHaveBeenCalled();
    expect(onToggleLearningStatus).not.toHaveBeenCalled();
    expect(actions.getByRole('button', { name: 'Copy' })).toBeEnabled();
  });

  it('copy the branch, its sub-branches and their references', () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const two: HighlightMarker = {
      ...marker(0, 0),
      subbranches: [
        { name: 'A', references: ['(0:10) one', 'two'], color: '' },
        { name: 'B', references: [], color: '' },
      ],
    };
    expect(branchCopyText(two)).toBe('Branch 0\n  • A\n    - (0:10) one\n    - two\n  • B');
    renderView({ markers: [two] });
    fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(writeText).toHaveBeenCalledWith(branchCopyText(two));
  });
});

describe('BranchLearningActions', () => {
  const lit = (container: HTMLElement) =>
    [...container.querySelectorAll('.branch-learning-actions-signal-bar')].map((bar) =>
      bar.classList.contains('active'),
    );

  it.each<[string | null, boolean[], string]>([
    [null, [false, false, false], 'No signal'],
    ['Not Useful', [true, false, false], 'Not Useful'],
    ['Useful', [true, true, false], 'Useful'],
    ['Very Useful', [true, true, true], 'Very Useful'],
    ['Quite useful', [false, false, false], 'Quite useful'],
  ])('with the usefulness %j lights %j and reads %j', (usefulness, bars, label) => {
    const { container } = render(
      <BranchLearningActions branchIndex={0} signalStrength={usefulness} />,
    );
    expect(lit(container)).toEqual(bars);
    expect(container.querySelector('.branch-learning-actions-signal-label')).toHaveTextContent(
      label,
    );
  });

  it('calls the handler again when the lit top bar is chosen, and keeps clicks to itself', () => {
    const onSignalStrengthChange = vi.fn();
    const outside = vi.fn();
    render(
      <div onClick={outside}>
        <BranchLearningActions
          branchIndex={4}
          memoryId="m"
          signalStrength="Very Useful"
          learningStatus="Learned"
          onSignalStrengthChange={onSignalStrengthChange}
        />
      </div>,
    );
    const top = screen.getByRole('button', { name: 'Very Useful' });
    fireEvent.click(top);
    fireEvent.keyDown(top, { key: ' ' });
    expect(onSignalStrengthChange.mock.calls).toEqual([
      [4, 'Very Useful', 'm', 'Learned'],
      [4, 'Very Useful', 'm', 'Learned'],
    ]);
    expect(outside).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: /New|Learned/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Copy' })).toBeDisabled();
  });

  it('gives the status button its tooltip while it reacts', () => {
    const toggle = vi.fn();
    const { rerender } = render(
      <BranchLearningActions branchIndex={0} memoryId="m" onToggleLearningStatus={toggle} />,
    );
    expect(screen.getByRole('button', { name: /New/ })).toHaveAttribute(
      'title',
      'Mark as complete',
    );
    rerender(
      <BranchLearningActions
        branchIndex={0}
        memoryId="m"
        learningStatus="Learned"
        onToggleLearningStatus={toggle}
      />,
    );
    const learned = screen.getByRole('button', { name: /Learned/ });
    expect(learned).toHaveAttribute('title', 'Mark as incomplete');
    expect(learned).toHaveClass('marked', 'clickable');
  });
});
