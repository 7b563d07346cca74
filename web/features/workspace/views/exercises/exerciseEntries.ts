import {
  sectionKey,
  type AnalysisHierarchy,
  type LearningStatus,
  type MemoryPost,
  type MemorySection,
  type SignalUsefulness,
} from '../../../../data/records';

/** One exercise as the Lessons tab lists it, with its branch's learning values. */
export interface ExerciseEntry {
  post: MemoryPost;
  branchIndex: number;
  signalStrength: SignalUsefulness | string | null;
  learningStatus: LearningStatus;
  memoryId: string;
}

const kindOrder: Readonly<Record<string, number>> = { custom: 0, diagram: 1, lesson: 2 };
const hiddenKinds = new Set(['icp', 'icp_pitch']);
const kindLabels: Readonly<Record<string, string>> = {
  custom: 'Custom Exercise',
  diagram: 'Concept Diagram',
  lesson: 'Lesson',
  news: 'News',
};

const placeOf = (post: MemoryPost) => kindOrder[post.type] ?? 3;
const byKind = <T extends { post: MemoryPost }>(a: T, b: T) => placeOf(a.post) - placeOf(b.post);

/** An exercise's title: its own, else the label of its kind. */
export function exerciseTitle(post: MemoryPost): string {
  return post.title ? post.title : (kindLabels[post.type] ?? 'Exercise');
}

/**
 * The exercises of an analysis: every branch's posts except the "icp" kinds,
 * the custom exercises first, then diagrams, lessons and the rest, each
 * group in branch order and, within a branch, in the section's order.
 */
export function buildExerciseEntries(
  analysis: AnalysisHierarchy | null | undefined,
  sections: Record<string, MemorySection>,
): ExerciseEntry[] {
  const entries: ExerciseEntry[] = [];
  (analysis?.branches ?? []).forEach((_branch, branchIndex) => {
    const section = sections[sectionKey(branchIndex)];
    const posts = (section?.posts ?? []).filter((post) => post && !hiddenKinds.has(post.type));
    const ofBranch: ExerciseEntry[] = posts.map((post) => ({
      post,
      branchIndex,
      signalStrength: section?.signalUsefulness ?? null,
      learningStatus: section?.learningStatus === 'Learned' ? 'Learned' : 'New',
      memoryId: section?.memoryId ?? '',
    }));
    entries.push(...ofBranch.sort(byKind));
  });
  return entries.sort(byKind);
}

/** The share of exercises that are learned, as the progress bar's width in percent (at least 5). */
export function learnedWidth(learned: number, total: number): number {
  return total > 0 ? Math.max((learned / total) * 100, 5) : 5;
}
