import type { AnalysisQuestion, QuestionAnalysis } from '../records';

/** The five kinds of question an analysis finds, in the order they are shown. */
export const QuestionCategory = {
  BigQuestion: 'Big Question',
  SupportingQuestion: 'Supporting Question',
  FollowUpQuestion: 'Follow-up Question',
  MissingQuestion: 'Missing Question',
  ConfusionContradiction: 'Confusion / Contradiction',
} as const;

export type QuestionCategory = (typeof QuestionCategory)[keyof typeof QuestionCategory];

/** Every category in display order. */
export const questionCategories: readonly QuestionCategory[] = Object.values(QuestionCategory);

/** The heading of each category's card (and of its part of the question exports). */
export const questionCategoryPluralLabels: Readonly<Record<QuestionCategory, string>> = {
  [QuestionCategory.BigQuestion]: 'Big Questions',
  [QuestionCategory.SupportingQuestion]: 'Supporting Questions',
  [QuestionCategory.FollowUpQuestion]: 'Follow-up Questions',
  [QuestionCategory.MissingQuestion]: 'Missing Questions',
  [QuestionCategory.ConfusionContradiction]: 'Confusion / Contradiction',
};

/** The colour of each category's card border. */
export const questionCategoryStyles: Readonly<Record<QuestionCategory, string>> = {
  [QuestionCategory.BigQuestion]: '#818cf8',
  [QuestionCategory.SupportingQuestion]: '#38bdf8',
  [QuestionCategory.FollowUpQuestion]: '#34d399',
  [QuestionCategory.MissingQuestion]: '#fbbf24',
  [QuestionCategory.ConfusionContradiction]: '#fb7185',
};

/** Which list of a question analysis holds each category. */
export const questionCategoryLists: Readonly<Record<QuestionCategory, keyof QuestionAnalysis>> = {
  [QuestionCategory.BigQuestion]: 'bigQuestions',
  [QuestionCategory.SupportingQuestion]: 'supportingQuestions',
  [QuestionCategory.FollowUpQuestion]: 'followUpQuestions',
  [QuestionCategory.MissingQuestion]: 'missingQuestions',
  [QuestionCategory.ConfusionContradiction]: 'confusions',
};

export interface QuestionGroup {
  category: QuestionCategory;
  heading: string;
  color: string;
  questions: AnalysisQuestion[];
}

/** The non-empty categories of an analysis in display order; a missing list counts as empty. */
export function groupQuestions(data: QuestionAnalysis): QuestionGroup[] {
  return questionCategories.flatMap((category) => {
    const list = data[questionCategoryLists[category]];
    const questions = Array.isArray(list) ? (list as AnalysisQuestion[]) : [];
    return questions.length
      ? [
          {
            category,
            heading: questionCategoryPluralLabels[category],
            color: questionCategoryStyles[category],
            questions,
          },
        ]
      : [];
  });
}
