import { useEffect, useMemo, useRef } from 'react';
import type { HighlightMarker } from '../../../../data/analysis/views';
import { parseTimestamp } from '../../../../data/links/timestamps';
import { sectionKey, type MemorySection } from '../../../../data/records';
import { buttonLike } from './activation';
import {
  BranchLearningActions,
  type LearningToggleHandler,
  type SignalChangeHandler,
} from './BranchLearningActions';
import { copyText } from './copyText';
import { activeCardIndex, branchCopyText, highlightCards } from './highlightCards';
import './highlightCards.css';

export interface HighlightsViewProps {
  markers: HighlightMarker[];
  playbackTime: number | null;
  onReferenceClick?: (seconds: number) => void;
  branchMemory?: Record<string, MemorySection>;
  onSignalStrengthChange?: SignalChangeHandler;
  onToggleLearningStatus?: LearningToggleHandler;
  spaceId: string;
  resourceId: string;
  isPublic?: boolean;
}

const noMemory: Record<string, MemorySection> = {};

function Reference({
  text,
  onReferenceClick,
}: {
  text: string;
  onReferenceClick?: (s: number) => void;
}) {
  const seconds = parseTimestamp(text);
  if (seconds === null || !onReferenceClick)
    return <li className="highlight-cards-sidebar-ref">{text}</li>;
  return (
    <li
      className="highlight-cards-sidebar-ref clickable"
      {...buttonLike(() => onReferenceClick(seconds))}
    >
      {text}
    </li>
  );
}

/** A card per analysis branch, following the video's playback. */
export default function HighlightsView({
  markers,
  playbackTime,
  onReferenceClick,
  branchMemory = noMemory,
  onSignalStrengthChange,
  onToggleLearningStatus,
  spaceId,
  resourceId,
  isPublic = false,
}: HighlightsViewProps) {
  const cards = useMemo(() => highlightCards(markers), [markers]);
  const active = activeCardIndex(cards, playbackTime);
  const activeKey = active >= 0 ? cards[active]!.marker.id : null;
  const activeCard = useRef<HTMLElement | null>(null);

  useEffect(() => {
    if (activeKey === null) return;
    activeCard.current?.scrollIntoView?.({
      behavior: 'smooth',
      block: 'nearest',
      inline: 'nearest',
    });
  }, [activeKey]);

  if (cards.length === 0) return null;
  const handlersGiven =
    onSignalStrengthChange !== undefined && onToggleLearningStatus !== undefined;

  return (
    <div className="highlight-cards-sidebar">
      <div
        className="highlight-cards-sidebar-list"
        tabIndex={0}
        role="region"
        aria-label="Highlights"
      >
        {cards.map(({ marker, branchIndex }, index) => {
          const section = branchMemory[sectionKey(branchIndex)];
          const memoryId = section?.memoryId ?? '';
          const editable =
            !isPublic && spaceId !== '' && resourceId !== '' && memoryId !== '' && handlersGiven;
          const isActive = index === active;
          const title = `${branchIndex + 1}. ${marker.branchName}`;
          return (
            <section
              key={marker.id}
              ref={isActive ? activeCard : undefined}
              className={
                isActive ? 'highlight-cards-sidebar-card active' : 'highlight-cards-sidebar-card'
              }
              style={{ borderLeftColor: marker.color }}
              aria-label={title}
            >
              <div className="highlight-cards-sidebar-card-header">
                <h3 className="highlight-cards-sidebar-branch-title">{title}</h3>
                <BranchLearningActions
                  className="highlight-cards-sidebar-card-actions"
                  branchIndex={branchIndex}
                  memoryId={memoryId}
                  signalStrength={section?.signalUsefulness ?? null}
                  learningStatus={section?.learningStatus ?? 'New'}
                  onSignalStrengthChange={editable ? onSignalStrengthChange : undefined}
                  onToggleLearningStatus={editable ? onToggleLearningStatus : undefined}
                  onCopy={() => copyText(branchCopyText(marker))}
                />
              </div>
              <div className="highlight-cards-sidebar-subbranches">
                {(marker.subbranches ?? []).map((subbranch, subIndex) => (
                  <div key={subIndex} className="highlight-cards-sidebar-subbranch">
                    <div className="highlight-cards-sidebar-subbranch-name">{subbranch.name}</div>
                    <ul className="highlight-cards-sidebar-references">
                      {(subbranch.references ?? []).map((reference, refIndex) => (
                        <Reference
                          key={refIndex}
                          text={reference}
                          onReferenceClick={onReferenceClick}
                        />
                      ))}
                    </ul>
                  </div>
                ))}
              </div>
            </section>
          );
        })}
      </div>
    </div>
  );
}
